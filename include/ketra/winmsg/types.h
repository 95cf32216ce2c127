/*
 * <ketra/winmsg/types.h>: the platform's type names, part of <ketra/winmsg.h>; include that
 * header rather than this one.
 *
 * Handles are opaque pointer-sized types, so that casts between them and integers keep working;
 * only a window handle's low 32 bits mean anything here. The fixed-width names keep the width
 * they have on the platform's 64-bit builds: DWORD, LONG and ULONG are 32 bits, the *_PTR names
 * pointer-sized, WPARAM, LPARAM and LRESULT 64 bits. CALLBACK and WINAPI name no calling
 * convention here: there is one.
 */
#ifndef KETRA_WINMSG_TYPES_H
#define KETRA_WINMSG_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef struct ketra_hwnd__ *HWND;
typedef struct ketra_hinstance__ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct ketra_hmenu__ *HMENU;
typedef struct ketra_hicon__ *HICON;
typedef HICON HCURSOR;
typedef struct ketra_hbrush__ *HBRUSH;
typedef void *HANDLE;
typedef HANDLE HLOCAL;

typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef char CHAR;
typedef WORD ATOM;
typedef WORD LANGID;

typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef DWORD_PTR *PDWORD_PTR;
typedef size_t SIZE_T;

typedef uint64_t WPARAM;
typedef int64_t LPARAM;
typedef int64_t LRESULT;

typedef void *PVOID;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef DWORD *LPDWORD;
typedef BOOL *LPBOOL;

#ifndef VOID
#define VOID void
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif
#ifndef APIENTRY
#define APIENTRY
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef void(CALLBACK *SENDASYNCPROC)(HWND, UINT, ULONG_PTR, LRESULT);
typedef BOOL(CALLBACK *WNDENUMPROC)(HWND, LPARAM);

#endif /* KETRA_WINMSG_TYPES_H */

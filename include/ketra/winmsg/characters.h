/*
 * <ketra/winmsg/characters.h>: the platform's character types and TEXT, for
 * <ketra/winmsg.h>: include that header rather than this one.
 *
 * WCHAR is wchar_t: 32 bits here, one code point each (the platform's is 16 bits, UTF-16).
 * TCHAR, the T string pointers and TEXT follow UNICODE: wchar_t and L"..." with it, char and "..."
 * without, so that one source builds either way.
 */
#ifndef KETRA_WINMSG_CHARACTERS_H
#define KETRA_WINMSG_CHARACTERS_H

#include <stddef.h>

typedef wchar_t WCHAR;
typedef WCHAR *LPWSTR;
typedef WCHAR *PWSTR;
typedef const WCHAR *LPCWSTR;
typedef const WCHAR *PCWSTR;

#ifdef UNICODE
typedef WCHAR TCHAR;
#define KETRA_WINMSG_TEXT_(quote) L##quote
#else
typedef char TCHAR;
#define KETRA_WINMSG_TEXT_(quote) quote
#endif

/* Through a second macro, so that an argument that is itself a macro is expanded before L is
 * pasted on. */
#define TEXT(quote) KETRA_WINMSG_TEXT_(quote)

typedef TCHAR *LPTSTR;
typedef TCHAR *PTSTR;
typedef const TCHAR *LPCTSTR;
typedef const TCHAR *PCTSTR;

#endif /* KETRA_WINMSG_CHARACTERS_H */

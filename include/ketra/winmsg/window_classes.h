/*
 * <ketra/winmsg/window_classes.h>: window classes, included by <ketra/winmsg.h>; include that header
 * rather than this one. A class is a name (ASCII letters compared without regard to case) bound
 * to a window procedure, registered once per process and usable from every thread of it.
 * libketra_winmsg keeps the table.
 */
#ifndef KETRA_WINMSG_WINDOW_CLASSES_H
#define KETRA_WINMSG_WINDOW_CLASSES_H

#include <ketra/winmsg/characters.h>
#include <ketra/winmsg/companion.h>

/* An atom where a class name is expected: its low 16 bits, the pointer's high bits 0. A TCHAR
 * string, as the plain names take: wide with UNICODE defined. */
#ifdef __cplusplus
#define MAKEINTATOM(i) reinterpret_cast<LPTSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i)))
#else
#define MAKEINTATOM(i) ((LPTSTR)(ULONG_PTR)(WORD)(i))
#endif

/* The class's atom, or 0 (GetLastError: ERROR_INVALID_PARAMETER for cbSize not
 * sizeof(WNDCLASSEXA), no procedure, or a name that is empty or longer than KETRA_WINDOW_NAME_MAX
 * bytes; ERROR_CLASS_ALREADY_EXISTS; ERROR_NOT_ENOUGH_MEMORY). Only lpfnWndProc, hInstance and
 * lpszClassName mean something. */
static inline ATOM RegisterClassExA(const WNDCLASSEXA *lpwcx) {
  return ketra_winmsg_register_class(lpwcx);
}

/* As RegisterClassExA. */
static inline ATOM RegisterClassA(const WNDCLASSA *lpWndClass) {
  WNDCLASSEXA wcx;
  if (lpWndClass == NULL) return ketra_winmsg_register_class(NULL);
  wcx.cbSize = KETRA_WINMSG_CAST_(UINT, sizeof wcx);
  wcx.style = lpWndClass->style;
  wcx.lpfnWndProc = lpWndClass->lpfnWndProc;
  wcx.cbClsExtra = lpWndClass->cbClsExtra;
  wcx.cbWndExtra = lpWndClass->cbWndExtra;
  wcx.hInstance = lpWndClass->hInstance;
  wcx.hIcon = lpWndClass->hIcon;
  wcx.hCursor = lpWndClass->hCursor;
  wcx.hbrBackground = lpWndClass->hbrBackground;
  wcx.lpszMenuName = lpWndClass->lpszMenuName;
  wcx.lpszClassName = lpWndClass->lpszClassName;
  wcx.hIconSm = NULL;
  return ketra_winmsg_register_class(&wcx);
}

/* Non-zero once the class (a name or MAKEINTATOM) is gone; 0 with ERROR_CLASS_HAS_WINDOWS while
 * windows of it live, ERROR_CLASS_DOES_NOT_EXIST for no such class. hInstance is not used. */
static inline BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  (void)hInstance;
  return ketra_winmsg_unregister_class(lpClassName);
}

#ifndef UNICODE
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#endif

#endif /* KETRA_WINMSG_WINDOW_CLASSES_H */

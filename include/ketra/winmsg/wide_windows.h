/*
 * <ketra/winmsg/wide_windows.h>: the W forms of window classes, windows, the values kept per
 * window, the program's module and the message loop, and their plain names with UNICODE defined.
 * <ketra/winmsg.h> includes it after the A forms; include that header rather than this one.
 *
 * Names are converted to UTF-8 on the way in, so a class registered wide is found by its UTF-8
 * name and the other way round. A class registered by RegisterClass(Ex)W gives its windows'
 * procedures CREATESTRUCTW with WM_NCCREATE and WM_CREATE, whichever CreateWindowEx made them; a
 * class registered by the A forms gives CREATESTRUCTA (with UTF-8 names). A character without a
 * UTF-8 form is refused with ERROR_NO_UNICODE_TRANSLATION. The other calls carry no strings: their
 * W forms are their A forms.
 */
#ifndef KETRA_WINMSG_WIDE_WINDOWS_H
#define KETRA_WINMSG_WIDE_WINDOWS_H

#include <stddef.h>

#include <ketra/ketra.h>
#include <ketra/winmsg/characters.h>
#include <ketra/winmsg/companion.h>
#include <ketra/winmsg/utf8.h>

/* As RegisterClassExA, with cbSize sizeof(WNDCLASSEXW); ERROR_NO_UNICODE_TRANSLATION for a name
 * without a UTF-8 form. */
static inline ATOM RegisterClassExW(const WNDCLASSEXW *lpwcx) { return ketra_winmsg_register_class_w(lpwcx); }

/* As RegisterClassExW. */
static inline ATOM RegisterClassW(const WNDCLASSW *lpWndClass) {
  WNDCLASSEXW wcx;
  if (lpWndClass == NULL) return ketra_winmsg_register_class_w(NULL);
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
  return ketra_winmsg_register_class_w(&wcx);
}

/* Whether a wide class-name argument is MAKEINTATOM's. */
static inline int ketra_winmsg_wide_is_atom_(LPCWSTR name) {
#ifdef __cplusplus
  return reinterpret_cast<uintptr_t>(name) <= 0xFFFFu;
#else
  return (uintptr_t)name <= 0xFFFFu;
#endif
}

/* As UnregisterClassA, a class of either form by name or MAKEINTATOM. */
static inline BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  char name[KETRA_WINDOW_NAME_MAX + 1];
  int error;
  if (ketra_winmsg_wide_is_atom_(lpClassName)) {
    return UnregisterClassA(KETRA_WINMSG_CAST_(LPCSTR, KETRA_WINMSG_CAST_(const void *, lpClassName)), hInstance);
  }
  error = ketra_winmsg_utf8_from_wide_(lpClassName, name, sizeof name);
  if (error != KETRA_OK) {
    /* Too long a name names no class. */
    ketra_set_last_error(error == KETRA_ERROR_INVALID_PARAMETER ? KETRA_WINMSG_CAST_(int, ERROR_CLASS_DOES_NOT_EXIST)
                                                                 : error);
    return FALSE;
  }
  return UnregisterClassA(name, hInstance);
}

/* As CreateWindowExA, with a class of either form; the window's title is lpWindowName in UTF-8.
 * ERROR_NO_UNICODE_TRANSLATION for a name without a UTF-8 form. */
static inline HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                   int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                   LPVOID lpParam) {
  return ketra_winmsg_create_window_w(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight,
                                      hWndParent, hMenu, hInstance, lpParam);
}

#define CreateWindowW(lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, \
                      lpParam)                                                                                \
  CreateWindowExW(0u, lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam)

/* As DefWindowProcA. */
static inline LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, Msg, wParam, lParam);
}

/* As CallWindowProcA. */
static inline LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(lpPrevWndFunc, hWnd, Msg, wParam, lParam);
}

/* As GetWindowLongPtrA. */
static inline LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) { return GetWindowLongPtrA(hWnd, nIndex); }

/* As SetWindowLongPtrA. */
static inline LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  return SetWindowLongPtrA(hWnd, nIndex, dwNewLong);
}

/* As GetModuleHandleA: NULL gives the program's instance, any name ERROR_MOD_NOT_FOUND. */
static inline HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (lpModuleName != NULL) {
    ketra_set_last_error(KETRA_WINMSG_CAST_(int, ERROR_MOD_NOT_FOUND));
    return NULL;
  }
  return GetModuleHandleA(NULL);
}

/* As GetMessageA, PeekMessageA and DispatchMessageA: no message here carries a string. */
static inline BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  return GetMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}

static inline BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  return PeekMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
}

static inline LRESULT DispatchMessageW(const MSG *lpMsg) { return DispatchMessageA(lpMsg); }

#ifdef UNICODE
#define RegisterClass RegisterClassW
#define RegisterClassEx RegisterClassExW
#define UnregisterClass UnregisterClassW
#define CreateWindowEx CreateWindowExW
#define CreateWindow CreateWindowW
#define DefWindowProc DefWindowProcW
#define CallWindowProc CallWindowProcW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define GetModuleHandle GetModuleHandleW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#endif

#endif /* KETRA_WINMSG_WIDE_WINDOWS_H */

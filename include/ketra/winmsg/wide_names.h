/*
 * <ketra/winmsg/wide_names.h>: the W forms of <ketra/winmsg.h>'s calls that take or give names,
 * and the plain names, which are the W forms with UNICODE defined and the A forms without.
 * <ketra/winmsg.h> includes it after the A forms; include that header rather than this one.
 *
 * A W form converts its wide strings to UTF-8 and calls the A form, so both find, set and read
 * the same bytes. A character without a UTF-8 form (a surrogate, a value above 0x10FFFF) is
 * refused with ERROR_NO_UNICODE_TRANSLATION; every other error is the A form's.
 */
#ifndef KETRA_WINMSG_WIDE_NAMES_H
#define KETRA_WINMSG_WIDE_NAMES_H

#include <stddef.h>

#include <ketra/ketra.h>
#include <ketra/winmsg/characters.h>
#include <ketra/winmsg/utf8.h>

/* As FindWindowExA. A name too long for any window finds none, as there (GetLastError is then
 * ERROR_SUCCESS). */
static inline HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow) {
  char className[KETRA_WINDOW_NAME_MAX + 1];
  char title[KETRA_WINDOW_NAME_MAX + 1];
  int error = KETRA_OK;
  if (lpszClass != NULL) error = ketra_winmsg_utf8_from_wide_(lpszClass, className, sizeof className);
  if (error == KETRA_OK && lpszWindow != NULL) error = ketra_winmsg_utf8_from_wide_(lpszWindow, title, sizeof title);
  if (error != KETRA_OK) {
    ketra_set_last_error(error == KETRA_ERROR_INVALID_PARAMETER ? KETRA_OK : error);
    return NULL;
  }
  return FindWindowExA(hWndParent, hWndChildAfter, lpszClass != NULL ? className : NULL,
                       lpszWindow != NULL ? title : NULL);
}

/* As FindWindowA. */
static inline HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  return FindWindowExW(NULL, NULL, lpClassName, lpWindowName);
}

/* As SetWindowTextA (ERROR_INVALID_PARAMETER for a title of more than KETRA_WINDOW_NAME_MAX bytes
 * of UTF-8). */
static inline BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  char title[KETRA_WINDOW_NAME_MAX + 1];
  int error;
  if (lpString == NULL) return SetWindowTextA(hWnd, NULL);
  error = ketra_winmsg_utf8_from_wide_(lpString, title, sizeof title);
  if (error != KETRA_OK) {
    ketra_set_last_error(error);
    return FALSE;
  }
  return SetWindowTextA(hWnd, title);
}

/* The number of characters (wchar_t) copied to lpString, its NUL excepted: the title is cut to
 * nMaxCount - 1 characters, never inside one. 0 on failure (GetLastError says why) or for an
 * empty title. */
static inline int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  char title[KETRA_WINDOW_NAME_MAX + 1];
  size_t length = 0;
  if (nMaxCount > 0 && lpString == NULL) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (ketra_get_window_text(KETRA_WINMSG_NUMBER_(hWnd), title, sizeof title, &length) != KETRA_OK) {
    if (nMaxCount > 0) lpString[0] = 0;
    return 0;
  }
  if (nMaxCount <= 0) return 0;
  if (length >= sizeof title) length = sizeof title - 1; /* never: a title has at most KETRA_WINDOW_NAME_MAX bytes */
  return KETRA_WINMSG_CAST_(
      int, ketra_winmsg_wide_from_utf8_(title, length, lpString, KETRA_WINMSG_CAST_(size_t, nMaxCount)));
}

/* As RegisterWindowMessageA: the same name gives the same number in either form. */
static inline UINT RegisterWindowMessageW(LPCWSTR lpString) {
  char name[KETRA_REGISTERED_MESSAGE_NAME_MAX + 1];
  int error;
  if (lpString == NULL) return RegisterWindowMessageA(NULL);
  error = ketra_winmsg_utf8_from_wide_(lpString, name, sizeof name);
  if (error != KETRA_OK) {
    ketra_set_last_error(error);
    return 0;
  }
  return RegisterWindowMessageA(name);
}

#ifdef UNICODE
#define FindWindow FindWindowW
#define FindWindowEx FindWindowExW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define RegisterWindowMessage RegisterWindowMessageW
#else
#define FindWindow FindWindowA
#define FindWindowEx FindWindowExA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define RegisterWindowMessage RegisterWindowMessageA
#endif

#endif /* KETRA_WINMSG_WIDE_NAMES_H */

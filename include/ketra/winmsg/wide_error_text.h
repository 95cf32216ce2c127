/*
 * <ketra/winmsg/wide_error_text.h>: FormatMessageW, the words for an error number as wide
 * characters, and FormatMessage, which is it with UNICODE defined. Include <ketra/winmsg.h>
 * rather than this header.
 */
#ifndef KETRA_WINMSG_WIDE_ERROR_TEXT_H
#define KETRA_WINMSG_WIDE_ERROR_TEXT_H

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <ketra/ketra.h>
#include <ketra/winmsg/characters.h>
#include <ketra/winmsg/error_text.h>
#include <ketra/winmsg/utf8.h>

/* As FormatMessageA, in wchar_t: nSize counts characters, the result is the number of characters
 * stored, the NUL excepted, and with FORMAT_MESSAGE_ALLOCATE_BUFFER the address of the allocated
 * text (to be freed with LocalFree) goes to *(LPWSTR *)lpBuffer. Same errors. */
static inline DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                   LPWSTR lpBuffer, DWORD nSize, va_list *Arguments) {
  char *narrow = NULL;
  wchar_t *wide;
  size_t room;
  size_t length;
  DWORD bytes;
  const int allocate = (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
  if (lpBuffer == NULL) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return 0;
  }
  bytes = FormatMessageA(dwFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, lpSource, dwMessageId, dwLanguageId,
                         KETRA_WINMSG_CAST_(LPSTR, KETRA_WINMSG_CAST_(void *, &narrow)), 0, Arguments);
  if (bytes == 0) return 0;
  /* At most one character per byte, and the NUL. */
  room = bytes + 1u;
  if (allocate && room < nSize) room = nSize;
  wide = KETRA_WINMSG_CAST_(wchar_t *, malloc(room * sizeof *wide));
  if (wide == NULL) {
    LocalFree(narrow);
    ketra_set_last_error(KETRA_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  length = ketra_winmsg_wide_from_utf8_(narrow, bytes, wide, room);
  LocalFree(narrow);
  if (allocate) {
    memcpy(lpBuffer, &wide, sizeof wide);
  } else {
    if (length + 1u > nSize) {
      free(wide);
      ketra_set_last_error(KETRA_ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    memcpy(lpBuffer, wide, (length + 1u) * sizeof *wide);
    free(wide);
  }
  return KETRA_WINMSG_CAST_(DWORD, length);
}

#ifdef UNICODE
#define FormatMessage FormatMessageW
#endif

#endif /* KETRA_WINMSG_WIDE_ERROR_TEXT_H */

/*
 * <ketra/winmsg/error_text.h>: words for error numbers, the platform's way (FormatMessage with
 * FORMAT_MESSAGE_FROM_SYSTEM), and the error numbers the porting header sets beyond those of
 * <ketra/winmsg.h>. Include <ketra/winmsg.h> rather than this header.
 *
 * The words are ketra_strerror's, in English, for every number libketra and the porting header
 * set, followed by "\r\n" as the platform's texts are. Messages of modules, of strings with
 * inserts and argument arrays are out of scope: FORMAT_MESSAGE_FROM_STRING, _FROM_HMODULE and
 * _ARGUMENT_ARRAY fail with ERROR_INVALID_PARAMETER. The texts hold no inserts, so Arguments is
 * never read and FORMAT_MESSAGE_IGNORE_INSERTS changes nothing.
 */
#ifndef KETRA_WINMSG_ERROR_TEXT_H
#define KETRA_WINMSG_ERROR_TEXT_H

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <ketra/ketra.h>
#include <ketra/winmsg/types.h>

#define ERROR_CANCELLED (KETRA_ERROR_CANCELLED + 0u)
#define ERROR_INSUFFICIENT_BUFFER (KETRA_ERROR_INSUFFICIENT_BUFFER + 0u)
#define ERROR_MR_MID_NOT_FOUND (KETRA_ERROR_MR_MID_NOT_FOUND + 0u)
#define ERROR_INVALID_FLAGS (KETRA_ERROR_INVALID_FLAGS + 0u)
#define ERROR_RESOURCE_LANG_NOT_FOUND (KETRA_ERROR_RESOURCE_LANG_NOT_FOUND + 0u)

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

/* Languages: the words are English, which LANG_NEUTRAL and LANG_ENGLISH (any sublanguage) get. */
#define LANG_NEUTRAL 0x00u
#define LANG_ENGLISH 0x09u
#define SUBLANG_NEUTRAL 0x00u
#define SUBLANG_DEFAULT 0x01u
#define SUBLANG_SYS_DEFAULT 0x02u
#define SUBLANG_ENGLISH_US 0x01u
#define MAKELANGID(p, s) ((KETRA_WINMSG_CAST_(DWORD, s) << 10) | KETRA_WINMSG_CAST_(DWORD, p))
#define PRIMARYLANGID(lgid) (KETRA_WINMSG_CAST_(DWORD, lgid) & 0x3FFu)
#define SUBLANGID(lgid) (KETRA_WINMSG_CAST_(DWORD, lgid) >> 10)

/* Frees the buffer FormatMessage allocated (FORMAT_MESSAGE_ALLOCATE_BUFFER) and returns NULL;
 * for that use only: nothing else here hands out local memory. */
static inline HLOCAL LocalFree(HLOCAL hMem) {
  free(hMem);
  return NULL;
}

/* The words for dwMessageId (FORMAT_MESSAGE_FROM_SYSTEM), ending with "\r\n" (none if the low
 * byte of dwFlags, the line width, is not 0: no line is ever broken), into lpBuffer of nSize
 * bytes, or with FORMAT_MESSAGE_ALLOCATE_BUFFER into a buffer of at least nSize bytes allocated
 * for the caller, whose address goes to *(LPSTR *)lpBuffer, to be freed with LocalFree. Returns
 * the number of bytes stored, the NUL excepted; 0 on failure (GetLastError:
 * ERROR_MR_MID_NOT_FOUND for a number without words, ERROR_INSUFFICIENT_BUFFER when the text and
 * its NUL do not fit, ERROR_RESOURCE_LANG_NOT_FOUND for a language other than 0, neutral or
 * English, ERROR_INVALID_PARAMETER for the flags out of scope, a NULL lpBuffer,
 * ERROR_NOT_ENOUGH_MEMORY). */
static inline DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                   LPSTR lpBuffer, DWORD nSize, va_list *Arguments) {
  const char *words;
  size_t length;
  size_t room;
  char *text;
  const int breakLine = (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == 0;
  (void)lpSource;
  (void)Arguments;
  if ((dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY)) != 0 ||
      (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || lpBuffer == NULL) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwLanguageId != 0 && PRIMARYLANGID(dwLanguageId) != LANG_NEUTRAL && PRIMARYLANGID(dwLanguageId) != LANG_ENGLISH) {
    ketra_set_last_error(KETRA_ERROR_RESOURCE_LANG_NOT_FOUND);
    return 0;
  }
  /* ketra_strerror's words for a number it does not know are "error N", and only those. */
  words = ketra_strerror(KETRA_WINMSG_CAST_(int, dwMessageId));
  if (strncmp(words, "error ", 6) == 0) {
    ketra_set_last_error(KETRA_ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  length = strlen(words) + (breakLine ? 2u : 0u);
  if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
    room = length + 1 > nSize ? length + 1 : nSize;
    text = KETRA_WINMSG_CAST_(char *, malloc(room));
    if (text == NULL) {
      ketra_set_last_error(KETRA_ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  } else {
    if (length + 1 > nSize) {
      ketra_set_last_error(KETRA_ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    text = lpBuffer;
  }
  memcpy(text, words, strlen(words));
  if (breakLine) memcpy(text + length - 2, "\r\n", 2);
  text[length] = '\0';
  if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) memcpy(lpBuffer, &text, sizeof text);
  return KETRA_WINMSG_CAST_(DWORD, length);
}

#ifndef UNICODE
#define FormatMessage FormatMessageA
#endif

#endif /* KETRA_WINMSG_ERROR_TEXT_H */

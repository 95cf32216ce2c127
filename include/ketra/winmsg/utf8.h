/*
 * <ketra/winmsg/utf8.h>: wide strings to UTF-8 and back, for the W forms of <ketra/winmsg.h>
 * (libketra speaks UTF-8); included by that header, which defines the casts used here.
 *
 * Each wchar_t is one code point. Both directions are bounded by the caller's buffer, and neither
 * depends on the locale (no wcstombs): a program's setlocale must not change a window's name.
 */
#ifndef KETRA_WINMSG_UTF8_H
#define KETRA_WINMSG_UTF8_H

#include <stddef.h>
#include <stdint.h>

#include <ketra/ketra.h>

/* A wide string holds a surrogate (0xD800 to 0xDFFF) or a value above 0x10FFFF, which have no
 * UTF-8 form: the W forms refuse it with this. libketra itself never returns it. */
#define KETRA_WINMSG_NO_UNICODE_TRANSLATION_ KETRA_ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION (KETRA_ERROR_NO_UNICODE_TRANSLATION + 0u)

/* The NUL-terminated wide string as NUL-terminated UTF-8 in out, at most capacity bytes (> 0)
 * with the NUL. KETRA_OK; KETRA_WINMSG_NO_UNICODE_TRANSLATION_ for a character without a UTF-8
 * form; KETRA_ERROR_INVALID_PARAMETER when it does not fit. On failure out holds nothing useful. */
static inline int ketra_winmsg_utf8_from_wide_(const wchar_t *wide, char *out, size_t capacity) {
  size_t used = 0;
  for (; *wide != 0; ++wide) {
    /* wchar_t is signed on some targets: a negative one becomes a value above 0x10FFFF. */
    const uint32_t c = KETRA_WINMSG_CAST_(uint32_t, *wide);
    const size_t size = c < 0x80u ? 1u : c < 0x800u ? 2u : c < 0x10000u ? 3u : 4u;
    if ((c >= 0xD800u && c <= 0xDFFFu) || c > 0x10FFFFu) return KETRA_WINMSG_NO_UNICODE_TRANSLATION_;
    if (capacity - used <= size) return KETRA_ERROR_INVALID_PARAMETER; /* no room for it and the NUL */
    switch (size) {
      case 1:
        out[used++] = KETRA_WINMSG_CAST_(char, c);
        break;
      case 2:
        out[used++] = KETRA_WINMSG_CAST_(char, 0xC0u | (c >> 6));
        out[used++] = KETRA_WINMSG_CAST_(char, 0x80u | (c & 0x3Fu));
        break;
      case 3:
        out[used++] = KETRA_WINMSG_CAST_(char, 0xE0u | (c >> 12));
        out[used++] = KETRA_WINMSG_CAST_(char, 0x80u | ((c >> 6) & 0x3Fu));
        out[used++] = KETRA_WINMSG_CAST_(char, 0x80u | (c & 0x3Fu));
        break;
      default:
        out[used++] = KETRA_WINMSG_CAST_(char, 0xF0u | (c >> 18));
        out[used++] = KETRA_WINMSG_CAST_(char, 0x80u | ((c >> 12) & 0x3Fu));
        out[used++] = KETRA_WINMSG_CAST_(char, 0x80u | ((c >> 6) & 0x3Fu));
        out[used++] = KETRA_WINMSG_CAST_(char, 0x80u | (c & 0x3Fu));
        break;
    }
  }
  out[used] = '\0';
  return KETRA_OK;
}

/* The character that starts text[0] (at most bytes long): its code point, and in *size how many
 * bytes it takes; 0 in *size for a byte that starts no well-formed character. */
static inline uint32_t ketra_winmsg_utf8_character_(const char *text, size_t bytes, size_t *size) {
  const uint32_t lead = KETRA_WINMSG_CAST_(unsigned char, text[0]);
  uint32_t c;
  size_t need, k;
  if (lead < 0x80u) {
    *size = 1;
    return lead;
  }
  if (lead >= 0xC2u && lead <= 0xDFu) {
    need = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0u && lead <= 0xEFu) {
    need = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0u && lead <= 0xF4u) {
    need = 4;
    c = lead & 0x07u;
  } else {
    *size = 0;
    return 0;
  }
  *size = 0;
  if (need > bytes) return 0;
  for (k = 1; k < need; ++k) {
    const uint32_t next = KETRA_WINMSG_CAST_(unsigned char, text[k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    c = (c << 6) | (next & 0x3Fu);
  }
  /* Too long a form for its value, a surrogate, or beyond the last code point. */
  if ((need == 3 && c < 0x800u) || (need == 4 && c < 0x10000u) || (c >= 0xD800u && c <= 0xDFFFu) || c > 0x10FFFFu) {
    return 0;
  }
  *size = need;
  return c;
}

/* The UTF-8 text (bytes long) in out as one wchar_t per code point, cut on a character boundary
 * to at most capacity - 1 of them and NUL-terminated (capacity > 0): how many were written. A
 * byte that starts no well-formed character becomes U+FFFD (libketra hands out none such). */
static inline size_t ketra_winmsg_wide_from_utf8_(const char *text, size_t bytes, wchar_t *out, size_t capacity) {
  size_t read = 0;
  size_t written = 0;
  while (read < bytes && written + 1 < capacity) {
    size_t size = 0;
    const uint32_t c = ketra_winmsg_utf8_character_(text + read, bytes - read, &size);
    out[written++] = KETRA_WINMSG_CAST_(wchar_t, size != 0 ? c : 0xFFFDu);
    read += size != 0 ? size : 1u;
  }
  out[written] = 0;
  return written;
}

#endif /* KETRA_WINMSG_UTF8_H */

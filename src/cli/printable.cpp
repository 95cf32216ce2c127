/*
 * Walks the text from the front, and each pass either copies one printable character whole or
 * escapes a single byte. Bytes from 0x80 on are judged by PrintableUtf8Length; after a rejection
 * only the lead byte is consumed, and the walk resumes at the byte behind it.
 */
#include "cli/printable.h"

#include <cstddef>
#include <cstdint>

namespace ketra::cli {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// The length of the valid UTF-8 character of a printable code point (U+00A0 or above) that
// starts `text`, or 0.
std::size_t PrintableUtf8Length(std::string_view text) {
  // `text` must not be empty.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t point = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the refusal.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3Fu);
  }
  // Indexed by length, to refuse overlong forms: E0 80 80 decodes to 0, below the 0x800 that three
  // bytes need.
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return point >= 0xA0 ? length : 0;  // U+0080..U+009F are the C1 controls
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::size_t taken = 1;
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else if (const std::size_t length = byte >= 0x80 ? PrintableUtf8Length(text) : 0; length != 0) {
      out.append(text.substr(0, length));
      taken = length;
    } else {
      // For the bytes C3 28, C3 is written as \xc3 and 28 then comes out as "(".
      AppendEscaped(out, byte);
    }
    text.remove_prefix(taken);
  }
  return out;
}

}  // namespace ketra::cli

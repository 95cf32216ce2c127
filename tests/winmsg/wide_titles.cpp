/*
 * Builds the two tables of wide strings with their expected UTF-8 or expected errors, each on the
 * first call of its function, and hands out a reference to the one copy. The rows rely on wchar_t
 * having 32 bits, so that one element can hold a code point above 0xFFFF or a value beyond
 * Unicode. Rows are addressed by position, so a new row belongs after the ones whose index is used
 * elsewhere. The length rows sit on both sides of the limit, 255 bytes of UTF-8 accepted and 256
 * refused.
 */
#include "wide_titles.h"

namespace ketra::test {

namespace {

std::wstring Repeat(std::size_t times, const std::wstring& piece) {
  std::wstring out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Counts pieces, not bytes: 85 pieces of three bytes give 255 bytes. The type of the literal picks
// the overload, so a row repeats L"..." for its wide column and "..." for its narrow one.
std::string Repeat(std::size_t times, const std::string& piece) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A wide string holding `c` between two letters, for values no literal may spell.
std::wstring Around(unsigned long c) { return std::wstring{L'a', static_cast<wchar_t>(c), L'b'}; }

// In the findError column this says that a search sets no error, whether or not it finds a window.
constexpr DWORD kFound = ERROR_SUCCESS;

}  // namespace

const std::vector<WideName>& WideTitles() {
  // Each code point at the edges of UTF-8's 1-, 2-, 3- and 4-byte forms and around the
  // surrogates, with the bytes worked out by hand.
  static const std::vector<WideName> titles{
      {L"Plain title", "Plain title", 0, kFound, "ASCII"},
      {L"Fen\xEAtre \x2713 \x1D11E", "Fen\xC3\xAAtre \xE2\x9C\x93 \xF0\x9D\x84\x9E", 0, kFound, "2, 3 and 4 bytes"},  // index 1: the case check
      {L"\xE9\x1D11E" L"x", "\xC3\xA9\xF0\x9D\x84\x9Ex", 0, kFound, "mixed widths"},  // MixedWidthTitle()
      {L"\x7F|\x80", "\x7F|\xC2\x80", 0, kFound, "1 to 2 bytes"},
      {L"\x7FF|\x800", "\xDF\xBF|\xE0\xA0\x80", 0, kFound, "2 to 3 bytes"},
      {L"\xD7FF|\xE000", "\xED\x9F\xBF|\xEE\x80\x80", 0, kFound, "around the surrogates"},
      {L"\xFFFF|\x10000", "\xEF\xBF\xBF|\xF0\x90\x80\x80", 0, kFound, "3 to 4 bytes"},
      {L"\x10FFFF", "\xF4\x8F\xBF\xBF", 0, kFound, "the last code point"},
      {Repeat(127, L"\xE9") + L"x", Repeat(127, "\xC3\xA9") + "x", 0, kFound, "255 bytes of 2-byte characters"},
      {Repeat(85, L"\x20AC"), Repeat(85, "\xE2\x82\xAC"), 0, kFound, "255 bytes of 3-byte characters"},
      {Around(0xD800), "", ERROR_NO_UNICODE_TRANSLATION, ERROR_NO_UNICODE_TRANSLATION, "a lone high surrogate"},
      {Around(0xDFFF), "", ERROR_NO_UNICODE_TRANSLATION, ERROR_NO_UNICODE_TRANSLATION, "a lone low surrogate"},
      {std::wstring{static_cast<wchar_t>(0xD834), static_cast<wchar_t>(0xDD1E)}, "", ERROR_NO_UNICODE_TRANSLATION,
       ERROR_NO_UNICODE_TRANSLATION, "a UTF-16 pair, two characters here"},
      {Around(0x110000), "", ERROR_NO_UNICODE_TRANSLATION, ERROR_NO_UNICODE_TRANSLATION, "beyond the last code point"},
      {Around(0xFFFFFFFFul), "", ERROR_NO_UNICODE_TRANSLATION, ERROR_NO_UNICODE_TRANSLATION, "all bits set"},
      // Too long for any window's name: refused when set, and found nowhere without an error.
      {Repeat(128, L"\xE9"), "", ERROR_INVALID_PARAMETER, kFound, "256 bytes of 2-byte characters"},
      {Repeat(64, L"\x1D11E"), "", ERROR_INVALID_PARAMETER, kFound, "256 bytes of 4-byte characters"},
  };
  return titles;
}

// Has to follow the row's place in WideTitles(): index 0 is the plain title, 1 the one for the
// case check, 2 this one. Its bytes are 2 + 4 + 1 = 7 for three characters.
std::size_t MixedWidthTitle() { return 2; }

// Unlike the titles, the malformed names here have no error in findError. The second row spells
// its two columns in different ASCII case, so it matches only where case is ignored.
const std::vector<WideName>& WideMessageNames() {
  static const std::vector<WideName> names{
      {L"Wide.Message.\xFC", "Wide.Message.\xC3\xBC", 0, kFound, "2-byte character"},
      {L"WIDE.message.\xFC", "wide.MESSAGE.\xC3\xBC", 0, kFound, "ASCII letters in another case"},
      {L"Wide.\x1D11E.\x10FFFF", "Wide.\xF0\x9D\x84\x9E.\xF4\x8F\xBF\xBF", 0, kFound, "4-byte characters"},
      {Repeat(255, L"n"), Repeat(255, "n"), 0, kFound, "the longest name"},
      {Around(0xDC00), "", ERROR_NO_UNICODE_TRANSLATION, kFound, "a lone low surrogate"},
      {Around(0x110000), "", ERROR_NO_UNICODE_TRANSLATION, kFound, "beyond the last code point"},
      {Repeat(128, L"\xFC"), "", ERROR_INVALID_PARAMETER, kFound, "a name of 256 bytes"},
      {L"", "", ERROR_INVALID_PARAMETER, kFound, "an empty name"},
  };
  return names;
}

}  // namespace ketra::test

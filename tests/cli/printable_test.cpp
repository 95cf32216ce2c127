#include "cli/printable.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ketra::cli {
namespace {

// Every byte a terminal could act on is escaped; printable ASCII and whole UTF-8 characters
// stay as they are, and a backslash is doubled so that no escaped name passes for another.
TEST(Printable, EscapesWhatATerminalWouldObey) {
  const struct {
    const char* what;
    std::string_view raw;
    const char* shown;
  } cases[] = {
      {"plain", "ketra-send", "ketra-send"},
      {"escape sequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
      {"bell, carriage return, tab", "\a\r\t", "\\x07\\x0d\\x09"},
      {"NUL and DEL", std::string_view("\0\x7f", 2), "\\x00\\x7f"},
      {"backslash", "a\\x1b", "a\\\\x1b"},
      {"UTF-8 letters", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"C1 control (CSI) in UTF-8", "\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},
      {"raw C1 byte", "\x9b", "\\x9b"},
      {"cut-off character", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(c.raw), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace ketra::cli

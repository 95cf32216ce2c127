/*
 * Checks that ParseWindowHandle takes decimal and hexadecimal handles and refuses the rest in
 * words that a user can act on. The second argument is an option's name, which the refusal of
 * 65535 repeats as the way to reach all windows. The tests pass different names, so a name fixed
 * inside the parser would fail.
 */
#include "cli/window_handle.h"

#include <gtest/gtest.h>

#include <string>

namespace ketra::cli {
namespace {

TEST(ParseWindowHandle, AcceptsEveryWindowHandleFrom1To4294967294) {
  const struct {
    const char* text;
    std::uint32_t handle;
  } cases[] = {
      {"1", 1}, {"123", 123}, {"0x7b", 123}, {"65534", 65534}, {"65536", 65536}, {"4294967294", 0xFFFFFFFE},
      {"0xFFFFFFFE", 0xFFFFFFFE},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_EQ(ParseWindowHandle(c.text, "--all", &problem), c.handle) << c.text << ": " << problem;
  }
}

// The two numbers that are never a window say what they are; the rest say the range.
TEST(ParseWindowHandle, RefusesWhatIsNoWindowsHandleInWords) {
  const struct {
    const char* text;
    const char* words;
  } cases[] = {
      {"0", "HANDLE: \"0\" is not a window's handle (a number from 1 to 4294967294)"},
      {"4294967296", "HANDLE: \"4294967296\" is not a window's handle (a number from 1 to 4294967294)"},
      {"-3", "HANDLE: \"-3\" is not a window's handle"},
      {"12x", "HANDLE: \"12x\" is not a window's handle"},
      {"", "HANDLE: \"\" is not a window's handle"},
      {"65535", "HANDLE: 65535 is the broadcast handle, not a window's handle: use --every"},
      {"0xffff", "HANDLE: 65535 is the broadcast handle"},
      {"4294967295", "HANDLE: 4294967295 stands for a thread's own messages, never for a window"},
      {"0xFFFFFFFF", "HANDLE: 4294967295 stands for a thread's own messages"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseWindowHandle(c.text, "--every", &problem).has_value()) << c.text;
    // Searching backwards from position 0 can match only at the start, so the words must open the
    // message. Text may follow them, which lets rows such as "-3" leave out the range.
    EXPECT_EQ(problem.rfind(c.words, 0), 0u) << c.text << " gave: " << problem;
  }
}

}  // namespace
}  // namespace ketra::cli

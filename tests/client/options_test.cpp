/*
 * Checks how ParseCommandLine turns the arguments of ketra-send into a CommandLine. That result
 * either has run set, with the choices in options and no text to print, or has run clear, with an
 * exit code and text in out for help or in err for a refusal. Parse builds the argument array for
 * the tests. Tables of arguments then cover accepted commands, data messages, choosing a window by
 * class or title, and refusals; the last test looks through the help text.
 */
#include "client/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/exit_codes.h"
#include "runtime/base/types.h"

namespace ketra::client {
namespace {

// Puts the program's name first, as main receives it, so the tests list only what a user types
// after it. No null pointer closes the array, so the count alone marks its end.
CommandLine Parse(const std::vector<const char*>& args) {
  std::vector<const char*> argv{"ketra-send"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct Accepted {
  std::vector<const char*> args;
  Options expected;
};

// The default arguments are what the parser must choose when an option is absent: message 0x0800
// with WParam 1 and LParam 0, sent once, with no time limit. A change to the program's defaults
// has to be made here too.
Options Make(Action action, rt::HWND hwnd, rt::UINT msg = 0x0800, rt::WPARAM w = 1, rt::LPARAM l = 0,
             bool post = false, std::uint64_t count = 1, rt::UINT timeoutMs = rt::INFINITE) {
  Options o;
  o.action = action;
  o.hwnd = hwnd;
  o.msg = msg;
  o.wParam = w;
  o.lParam = l;
  o.post = post;
  o.count = count;
  o.timeoutMs = timeoutMs;
  return o;
}

TEST(ParseCommandLine, ReadsEveryOptionIntoTheOptions) {
  // Both parameters are 64 bits wide: -1 fills all of WParam, and 4294967295 stays positive in
  // LParam, while sixteen hexadecimal Fs become -1 there. --count selects Action::Count even for
  // 1, so the option's presence decides, not its number. --close changes the default WParam from 1
  // to 0, but an explicit --wparam still wins.
  const Accepted cases[] = {
      {{"123"}, Make(Action::One, 123)},
      {{"4294967294"}, Make(Action::One, 0xFFFFFFFE)},
      {{"0x7b", "--msg", "0x10", "--wparam", "-1", "--lparam", "-5", "--post"},
       Make(Action::One, 123, 0x10, 0xFFFFFFFFFFFFFFFF, -5, true)},
      {{"--wparam=4294967296", "7"}, Make(Action::One, 7, 0x0800, 0x100000000)},
      {{"--wparam=18446744073709551615", "7"}, Make(Action::One, 7, 0x0800, 0xFFFFFFFFFFFFFFFF)},
      {{"7", "--lparam", "4294967295"}, Make(Action::One, 7, 0x0800, 1, 4294967295)},
      {{"7", "--lparam", "0xFFFFFFFFFFFFFFFF"}, Make(Action::One, 7, 0x0800, 1, -1)},
      {{"7", "--lparam", "-9223372036854775808"}, Make(Action::One, 7, 0x0800, 1, INT64_MIN)},
      {{"7", "--msg", "4294967295"}, Make(Action::One, 7, 0xFFFFFFFF)},
      {{"7", "--count", "1000"}, Make(Action::Count, 7, 0x0800, 1, 0, false, 1000)},
      {{"7", "--count", "1", "--post"}, Make(Action::Count, 7, 0x0800, 1, 0, true, 1)},
      {{"7", "--close"}, Make(Action::One, 7, 0x0010, 0)},
      {{"7", "--close", "--post"}, Make(Action::One, 7, 0x0010, 0, 0, true)},
      {{"7", "--close", "--wparam", "5"}, Make(Action::One, 7, 0x0010, 5)},
      {{"7", "--timeout", "500"}, Make(Action::One, 7, 0x0800, 1, 0, false, 1, 500)},
      {{"7", "--timeout", "4294967294"}, Make(Action::One, 7, 0x0800, 1, 0, false, 1, 0xFFFFFFFE)},
      {{"--broadcast"}, Make(Action::Broadcast, 0)},
      {{"--broadcast", "--post", "--msg", "0x11", "--timeout", "200"},
       Make(Action::Broadcast, 0, 0x11, 1, 0, true, 1, 200)},
      {{"--list"}, Make(Action::List, 0)},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    // An assertion that ends the test, since the options mean nothing once the arguments were
    // refused.
    ASSERT_TRUE(line.run) << shown << ": " << line.err;
    EXPECT_TRUE(line.out.empty() && line.err.empty()) << shown;
    // Compared field by field, so a field added to Options goes unchecked here until it gets its
    // own line.
    const Options& o = line.options;
    EXPECT_EQ(o.action, c.expected.action) << shown;
    EXPECT_EQ(o.hwnd, c.expected.hwnd) << shown;
    EXPECT_EQ(o.msg, c.expected.msg) << shown;
    EXPECT_EQ(o.wParam, c.expected.wParam) << shown;
    EXPECT_EQ(o.lParam, c.expected.lParam) << shown;
    EXPECT_EQ(o.post, c.expected.post) << shown;
    EXPECT_EQ(o.count, c.expected.count) << shown;
    EXPECT_EQ(o.timeoutMs, c.expected.timeoutMs) << shown;
    EXPECT_FALSE(o.data) << shown;
  }
}

// --data with --tag: the file and tag kept for the run, WParam 0 unless given.
TEST(ParseCommandLine, ReadsADataMessage) {
  struct DataCase {
    std::vector<const char*> args;
    const char* path;
    std::uint64_t tag;
    rt::WPARAM wParam;
  };
  // Without --tag the tag is 0. The path is kept as typed, including "-", and the second row uses
  // the largest 64-bit tag to show that no bits are lost.
  const DataCase cases[] = {
      {{"7", "--data", "file.bin"}, "file.bin", 0, 0},
      {{"7", "--data", "-", "--tag", "0xFFFFFFFFFFFFFFFF", "--wparam", "9"}, "-", 0xFFFFFFFFFFFFFFFF, 9},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    ASSERT_TRUE(line.run) << shown << ": " << line.err;
    EXPECT_TRUE(line.options.data) << shown;
    EXPECT_EQ(line.options.action, Action::One) << shown;
    EXPECT_EQ(line.options.dataPath, c.path) << shown;
    EXPECT_EQ(line.options.tag, c.tag) << shown;
    EXPECT_EQ(line.options.wParam, c.wParam) << shown;
  }
}

TEST(ParseCommandLine, FindAndTitleChooseTheWindowInPlaceOfAHandle) {
  struct Case {
    std::vector<const char*> args;
    // An option that was not given is nullopt, while one given with empty text holds an empty
    // string. The last row, with an empty title, fails if the two are confused.
    std::optional<std::string> findClass, findTitle;
    Action action;
  } const cases[] = {
      {{"--find", "Worker"}, "Worker", std::nullopt, Action::One},
      {{"--title", "Main window"}, std::nullopt, "Main window", Action::One},
      {{"--find", "Worker", "--title", "", "--count", "3"}, "Worker", "", Action::Count},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    ASSERT_TRUE(line.run) << shown << ": " << line.err;
    EXPECT_EQ(line.options.findClass, c.findClass) << shown;
    EXPECT_EQ(line.options.findTitle, c.findTitle) << shown;
    EXPECT_EQ(line.options.action, c.action) << shown;
    EXPECT_EQ(line.options.hwnd, 0u) << shown << ": the handle is found when the command runs";
  }
}

// One byte more than a registered message's name may have.
const std::string kLongNameText(256, 'n');
// Must stay below kLongNameText: objects at namespace scope in one file are initialized in the
// order they are defined, and this pointer is taken from that string.
const char* const kLongName = kLongNameText.c_str();

struct Refused {
  std::vector<const char*> args;
  // A part of the message, found anywhere in it, so the rest of the wording can change without
  // touching the table.
  const char* words;
};

TEST(ParseCommandLine, RefusesBadArgumentsWithExitCode2AndWords) {
  // Numeric rows sit just past a limit: 18446744073709551616 is 2^64, and -9223372036854775809 is
  // one below -2^63. A timeout of 4294967295 is refused though it fits in 32 bits, since
  // 4294967294 is the largest allowed. Other rows pair options that are valid alone but not
  // together. An empty --title beside a handle still counts as given, so that pair is refused as
  // well.
  const Refused cases[] = {
      {{}, "HANDLE is missing"},
      {{"--post"}, "HANDLE is missing"},
      {{"0"}, "1 to 4294967294"},
      {{"4294967296"}, "1 to 4294967294"},
      {{"-3"}, "HANDLE"},
      {{"abc"}, "\"abc\" is not a window's handle"},
      {{"65535"}, "broadcast handle, not a window's handle: use --broadcast"},
      {{"0xffff"}, "broadcast handle"},
      {{"4294967295"}, "4294967295 stands for a thread's own messages"},
      {{"7", "--data", "f", "--post"}, "a data message is only ever sent"},
      {{"7", "--data", "f", "--count", "2"}, "cannot be combined with --count"},
      {{"--broadcast", "--data", "f"}, "cannot be combined with --broadcast"},
      {{"7", "--data", "f", "--msg", "5"}, "cannot be combined with --msg"},
      {{"7", "--data", "f", "--lparam", "5"}, "cannot be combined with --lparam"},
      {{"7", "--tag", "5"}, "--tag goes with --data"},
      {{"7", "--data", "f", "--tag", "-1"}, "--tag"},
      {{"--list", "--data", "f"}, "--list takes no HANDLE"},
      {{"7", "--wparam", "18446744073709551616"}, "--wparam: 18446744073709551616 does not fit in 64 bits"},
      {{"7", "--wparam", "-9223372036854775809"}, "--wparam"},
      {{"7", "--lparam", "0x1ffffffffffffffff"}, "--lparam"},
      {{"7", "--lparam", "x"}, "--lparam"},
      {{"7", "--msg", "-1"}, "--msg"},
      {{"7", "--count", "0"}, "--count must be at least 1"},
      {{"7", "--count", "-3"}, "--count"},
      {{"7", "--count", "many"}, "--count"},
      {{"7", "--timeout", "0"}, "--timeout must be from 1 to 4294967294 ms, not 0"},
      {{"7", "--timeout", "4294967295"}, "--timeout"},
      {{"7", "--bogus"}, "--bogus"},
      {{"7", "--registered", "a", "--msg", "5"}, "give only one of --registered, --msg and --close"},
      {{"7", "--registered", "a", "--close"}, "give only one of --registered, --msg and --close"},
      {{"7", "--registered", ""}, "--registered: a name has 1 to 255 bytes"},
      {{"7", "--registered", kLongName}, "--registered: a name has 1 to 255 bytes"},
      {{"--list", "--registered", "a"}, "--list"},
      {{"7", "8"}, "8"},
      {{"7", "--wparam"}, "--wparam"},
      {{"--list", "7"}, "--list takes no HANDLE"},
      {{"--list", "--post"}, "--list"},
      {{"--list", "--timeout", "5"}, "--list"},
      {{"--broadcast", "7"}, "--broadcast"},
      {{"--broadcast", "--count", "3"}, "--count cannot be combined with --broadcast"},
      {{"--broadcast", "--close"}, "--close"},
      {{"7", "--close", "--msg", "5"}, "either --close or --msg"},
      {{"7", "--close", "--count", "2"}, "--close cannot be combined with --count"},
      {{"7", "--find", "Worker"}, "either HANDLE or --find / --title"},
      {{"7", "--title", ""}, "either HANDLE or --find / --title"},
      {{"--broadcast", "--find", "Worker"}, "--broadcast goes to every window: give no --find or --title"},
      {{"--list", "--title", "T"}, "--list"},
      {{"--find", kLongName}, "--find and --title take at most 255 bytes"},
      {{"--title", kLongName}, "--find and --title take at most 255 bytes"},
      {{"--find"}, "--find"},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_FALSE(line.run) << shown;
    EXPECT_EQ(line.exitCode, kExitBadArguments) << shown;
    EXPECT_TRUE(line.out.empty()) << shown;
    // The program's name must open the message, because a search backwards from position 0 matches
    // only there.
    EXPECT_EQ(line.err.rfind("ketra-send: ", 0), 0u) << shown << " gave: " << line.err;
    EXPECT_NE(line.err.find(c.words), std::string::npos) << shown << " gave: " << line.err;
  }
}

TEST(ParseCommandLine, HelpDocumentsOptionsExitCodesAndEnvironment) {
  for (const char* flag : {"--help", "-h"}) {
    const CommandLine line = Parse({flag});
    // Help is no error, yet run stays false: the caller prints out and ends with kExitOk instead
    // of carrying out a command.
    EXPECT_FALSE(line.run);
    EXPECT_EQ(line.exitCode, kExitOk);
    EXPECT_TRUE(line.err.empty());
    // Each piece is looked for on its own, so the help may be reordered freely. The exit code rows
    // do fix the two spaces between number and meaning.
    for (const char* word :
         {"HANDLE", "--msg", "--wparam", "--lparam", "--post", "--count", "--close", "--broadcast",
          "--list", "--timeout", "Exit codes", "KETRA_RUNTIME_DIR", "result N", "sent N in S s",
          "posted N in S s", "refused F (queue full)", "2  bad arguments", "3  no window",
          "4  the window's message queue is full", "5  the window did not answer", "6  any other"}) {
      EXPECT_NE(line.out.find(word), std::string::npos) << flag << " lacks " << word;
    }
  }
}

}  // namespace
}  // namespace ketra::client

// Registered messages through the C API, across real processes: each process below is this
// program started again in a child mode, in a runtime folder of the test's own, so that every
// process starts with nothing cached and the table file is the only thing they share.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <ketra/ketra.h>
#include <ketra/ketra.hpp>
#include <ketra/winmsg.h>

#include "support/child_process.h"
#include "support/generous_bound.h"
#include "support/private_runtime_dir.h"

namespace {

using ketra::test::ChildProcess;
using ketra::test::In;
using ketra::test::kGenerous;
using ketra::test::PrivateRuntimeDir;

constexpr const char* kChild = "--registered-child";

// ---- the child modes -----------------------------------------------------------------------

// "register NAME...": after a line on stdin, registers each name and prints "NUMBER" or
// "error CODE" per name, in order.
int RegisterNames(int count, char** names) {
  std::printf("ready\n");
  std::fflush(stdout);
  char go[8];
  if (std::fgets(go, sizeof go, stdin) == nullptr) return 1;
  for (int i = 0; i < count; ++i) {
    std::uint32_t msg = 0;
    const int error = ketra_register_message(names[i], &msg);
    if (error == KETRA_OK) {
      std::printf("%u\n", msg);
    } else {
      std::printf("error %d\n", error);
    }
  }
  return 0;
}

// "list": every registered number and its name, "NUMBER NAME", until the first without one; then
// "end CODE" with the error that ended it.
int ListNames() {
  for (std::uint32_t msg = KETRA_REGISTERED_MESSAGE_FIRST;; ++msg) {
    char name[KETRA_REGISTERED_MESSAGE_NAME_MAX + 1];
    std::size_t length = 0;
    const int error = ketra_registered_message_name(msg, name, sizeof name, &length);
    if (error != KETRA_OK) {
      std::printf("end %d\n", error);
      return 0;
    }
    std::printf("%u %s\n", msg, name);
  }
}

// "check": "CODE PROBLEM" from ketra_check_registered_messages.
int CheckTable() {
  char problem[1024] = "";
  const int error = ketra_check_registered_messages(problem, sizeof problem);
  std::printf("%d %s\n", error, problem);
  return 0;
}

int ChildMain(int argc, char** argv) {
  const std::string mode = argv[2];
  if (mode == "register") return RegisterNames(argc - 3, argv + 3);
  if (mode == "list") return ListNames();
  if (mode == "check") return CheckTable();
  return 3;
}

// ---- the test's side -----------------------------------------------------------------------

std::unique_ptr<ChildProcess> Start(const PrivateRuntimeDir& folder, std::vector<std::string> args) {
  args.insert(args.begin(), kChild);
  return std::make_unique<ChildProcess>("/proc/self/exe", args, folder.environment());
}

// Runs a child to its end and returns its stdout's lines.
std::vector<std::string> Lines(ChildProcess& child) {
  std::vector<std::string> lines;
  while (auto line = child.ReadLine(In(kGenerous))) lines.push_back(*line);
  EXPECT_EQ(child.WaitForExit(In(kGenerous)), 0) << child.err();
  return lines;
}

// Registers `names` in a new process; one answer per name ("NUMBER" or "error CODE").
std::vector<std::string> RegisterInChild(const PrivateRuntimeDir& folder, const std::vector<std::string>& names) {
  std::vector<std::string> args{"register"};
  args.insert(args.end(), names.begin(), names.end());
  auto child = Start(folder, args);
  EXPECT_TRUE(child->ReadUntil("ready", In(kGenerous)));
  EXPECT_TRUE(child->WriteLine("go"));
  return Lines(*child);
}

std::string Number(std::uint32_t msg) { return std::to_string(msg); }
std::string ErrorLine(int code) { return "error " + std::to_string(code); }

std::string WithCase(const std::string& name, int variant) {
  std::string out = name;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool upper = variant == 1 || (variant == 2 && i % 2 == 0) || (variant == 3 && i % 2 == 1);
    out[i] = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(out[i]))
                                     : std::tolower(static_cast<unsigned char>(out[i])));
  }
  return out;
}

TEST(RegisteredMessages, ProcessesRegisteringAtOnceAgreeOnEveryName) {
  const PrivateRuntimeDir folder;
  constexpr std::size_t kProcesses = 4;
  constexpr std::size_t kNames = 1000;
  // The index of the i-th name process p registers: each starts a quarter further on, so that
  // all four append new names at once for most of the run, each racing the others' appends.
  const auto Nth = [](std::size_t i, std::size_t p) { return (i + p * kNames / kProcesses) % kNames; };
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (std::size_t p = 0; p < kProcesses; ++p) {
    // Each process in its own order and its own spelling of every name.
    std::vector<std::string> args{"register"};
    for (std::size_t i = 0; i < kNames; ++i) {
      args.push_back(WithCase("Test.Message." + std::to_string(Nth(i, p)), static_cast<int>(p)));
    }
    children.push_back(Start(folder, args));
  }
  for (auto& child : children) ASSERT_TRUE(child->ReadUntil("ready", In(kGenerous))) << child->err();
  for (auto& child : children) ASSERT_TRUE(child->WriteLine("go"));

  std::map<std::size_t, std::string> numberOf;  // name index -> the number the first process was given
  for (std::size_t p = 0; p < kProcesses; ++p) {
    const auto lines = Lines(*children[p]);
    ASSERT_EQ(lines.size(), kNames);
    for (std::size_t i = 0; i < kNames; ++i) {
      const std::size_t name = Nth(i, p);
      const auto [known, first] = numberOf.emplace(name, lines[i]);
      EXPECT_EQ(known->second, lines[i]) << "process " << p << " disagrees on name " << name;
    }
  }
  std::set<std::string> distinct;
  for (const auto& [name, number] : numberOf) {
    const unsigned long value = std::stoul(number);
    EXPECT_GE(value, KETRA_REGISTERED_MESSAGE_FIRST);
    EXPECT_LE(value, KETRA_REGISTERED_MESSAGE_LAST);
    distinct.insert(number);
  }
  EXPECT_EQ(distinct.size(), kNames) << "two names share a number";

  // A process that registered nothing reads the same table: exactly these names, nothing twice.
  auto list = Start(folder, {"list"});
  const auto listed = Lines(*list);
  ASSERT_EQ(listed.size(), kNames + 1);
  EXPECT_EQ(listed.back(), "end " + std::to_string(KETRA_ERROR_INVALID_PARAMETER));
  for (std::size_t i = 0; i < kNames; ++i) {
    std::istringstream line(listed[i]);
    std::string number, name;
    line >> number >> name;
    const std::size_t index = std::stoul(name.substr(std::string("Test.Message.").size()));
    EXPECT_EQ(WithCase(name, 0), "test.message." + std::to_string(index));
    EXPECT_EQ(numberOf[index], number);
  }
}

TEST(RegisteredMessages, ANumberOutlivesTheProcessThatRegisteredIt) {
  const PrivateRuntimeDir folder;
  const auto first = RegisterInChild(folder, {"Persist.Me", "Other"});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], Number(KETRA_REGISTERED_MESSAGE_FIRST));
  EXPECT_EQ(RegisterInChild(folder, {"PERSIST.ME", "persist.me", "other", "Third"}),
            (std::vector<std::string>{first[0], first[0], first[1], Number(KETRA_REGISTERED_MESSAGE_FIRST + 2)}));
  auto list = Start(folder, {"list"});
  EXPECT_EQ(Lines(*list), (std::vector<std::string>{first[0] + " Persist.Me", first[1] + " Other",
                                                    Number(KETRA_REGISTERED_MESSAGE_FIRST + 2) + " Third",
                                                    "end " + std::to_string(KETRA_ERROR_INVALID_PARAMETER)}));
}

// Writes a table in the documented format: the header, then each name as its length byte and
// its bytes.
void WriteTable(const PrivateRuntimeDir& folder, const std::string& bytes) {
  std::ofstream out(folder.path() + "/registered-messages", std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good());
}

const std::string kHeader = "ketra registered messages 1\n";

std::string Record(const std::string& name) { return std::string(1, static_cast<char>(name.size())) + name; }

TEST(RegisteredMessages, AFullRangeRefusesNewNamesAndStillAnswersOldOnes) {
  const PrivateRuntimeDir folder;
  std::string table = kHeader;
  for (int i = 0; i < 16384; ++i) table += Record("n" + std::to_string(i));
  WriteTable(folder, table);
  EXPECT_EQ(RegisterInChild(folder, {"one.more", "N16383", "n0"}),
            (std::vector<std::string>{ErrorLine(KETRA_ERROR_NOT_ENOUGH_QUOTA), Number(KETRA_REGISTERED_MESSAGE_LAST),
                                      Number(KETRA_REGISTERED_MESSAGE_FIRST)}));
}

TEST(RegisteredMessages, ATableThatCannotBeOursIsRefusedInWords) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* words;
  };
  std::string tooMany = kHeader;
  for (int i = 0; i <= 16384; ++i) tooMany += Record("n" + std::to_string(i));
  const Case cases[] = {
      {"another header", "ketra registered messages 9\n" + Record("a"), "does not start with its header"},
      {"a header cut short", "ketra regis", "does not start with its header"},
      {"an empty name", kHeader + Record("a") + std::string(1, '\0'), "name 2 is empty"},
      {"a name cut short", kHeader + Record("a") + std::string(1, '\x09') + "abc", "name 2 is cut short"},
      {"a NUL in a name", kHeader + Record(std::string("a\0b", 3)), "name 1 holds a NUL byte"},
      {"one name twice", kHeader + Record("Dup") + Record("x") + Record("dUP"), "name 3 is there twice"},
      {"more names than numbers", tooMany, "more than 16384 names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PrivateRuntimeDir folder;
    WriteTable(folder, c.bytes);
    EXPECT_EQ(RegisterInChild(folder, {"a", "b"}),
              (std::vector<std::string>{ErrorLine(KETRA_ERROR_RUNTIME_UNAVAILABLE), ErrorLine(KETRA_ERROR_RUNTIME_UNAVAILABLE)}));
    auto check = Start(folder, {"check"});
    const auto lines = Lines(*check);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(std::to_string(KETRA_ERROR_RUNTIME_UNAVAILABLE) + " ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(folder.path() + "/registered-messages is refused: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.words), std::string::npos) << lines[0];
  }
}

TEST(RegisteredMessages, ATableThatIsNoPlainFileIsRefused) {
  const PrivateRuntimeDir folder;
  const std::string path = folder.path() + "/registered-messages";
  // Larger than any table: refused by its size, none of it read (a sparse file costs nothing).
  {
    std::ofstream out(path, std::ios::binary);
    out << kHeader;
  }
  ASSERT_EQ(::truncate(path.c_str(), 1L << 30), 0);
  EXPECT_EQ(RegisterInChild(folder, {"a"}), std::vector<std::string>{ErrorLine(KETRA_ERROR_RUNTIME_UNAVAILABLE)});
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
  EXPECT_EQ(RegisterInChild(folder, {"a"}), std::vector<std::string>{ErrorLine(KETRA_ERROR_RUNTIME_UNAVAILABLE)});
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(RegisterInChild(folder, {"a"}), std::vector<std::string>{ErrorLine(KETRA_ERROR_RUNTIME_UNAVAILABLE)});
}

// A process that keeps the table's lock (stopped, say) holds a registration up for the bound of
// its wait only, then it fails with KETRA_ERROR_BUSY; once the lock is free, it works again.
TEST(RegisteredMessages, ALockKeptElsewhereEndsTheWaitWithBusy) {
  const PrivateRuntimeDir folder;
  const std::string path = folder.path() + "/registered-messages";
  const int held = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(RegisterInChild(folder, {"waits"}), std::vector<std::string>{ErrorLine(KETRA_ERROR_BUSY)});
  ::close(held);
  EXPECT_EQ(RegisterInChild(folder, {"waits"}), std::vector<std::string>{Number(KETRA_REGISTERED_MESSAGE_FIRST)});
}

// ---- in this process (its own private folder, made in main) ---------------------------------

TEST(RegisteredMessages, NamesAreFoldedInAsciiOnly) {
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  const Pair pairs[] = {
      {"Fold.Me", "fOLD.mE", true},
      {"\xC3\x84pfel", "\xC3\xA4pfel", false},  // Ä and ä: UTF-8 beyond ASCII is compared as it is
      {"a_b", "A_B", true},
      {"x@", "X`", false},  // the bytes next to the letters are not letters
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.a) + " / " + p.b);
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(ketra_register_message(p.a, &a), KETRA_OK);
    ASSERT_EQ(ketra_register_message(p.b, &b), KETRA_OK);
    EXPECT_EQ(a == b, p.same);
    char name[KETRA_REGISTERED_MESSAGE_NAME_MAX + 1];
    std::size_t length = 0;
    ASSERT_EQ(ketra_registered_message_name(b, name, sizeof name, &length), KETRA_OK);
    EXPECT_STREQ(name, p.same ? p.a : p.b);  // spelt as first registered
  }
}

TEST(RegisteredMessages, BadArgumentsAreRefused) {
  const std::string longest(KETRA_REGISTERED_MESSAGE_NAME_MAX, 'x');
  const std::string tooLong(KETRA_REGISTERED_MESSAGE_NAME_MAX + 1, 'x');
  std::uint32_t msg = 0;
  EXPECT_EQ(ketra_register_message("", &msg), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_register_message(tooLong.c_str(), &msg), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_register_message(nullptr, &msg), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_register_message("a", nullptr), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_get_last_error(), static_cast<std::uint32_t>(KETRA_ERROR_INVALID_PARAMETER));
  ASSERT_EQ(ketra_register_message(longest.c_str(), &msg), KETRA_OK);

  std::size_t length = 0;
  char small[4];
  ASSERT_EQ(ketra_registered_message_name(msg, small, sizeof small, &length), KETRA_OK);
  EXPECT_EQ(length, longest.size());
  EXPECT_STREQ(small, "xxx");
  EXPECT_EQ(ketra_registered_message_name(msg, nullptr, 0, &length), KETRA_OK);
  EXPECT_EQ(ketra_registered_message_name(msg, small, sizeof small, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  for (const std::uint32_t outside : {0u, KETRA_WM_USER, KETRA_REGISTERED_MESSAGE_FIRST - 1, 0x10000u,
                                      KETRA_REGISTERED_MESSAGE_LAST /* registered by nobody yet */}) {
    EXPECT_EQ(ketra_registered_message_name(outside, small, sizeof small, &length), KETRA_ERROR_INVALID_PARAMETER)
        << outside;
  }
  char problem[256] = "untouched";
  EXPECT_EQ(ketra_check_registered_messages(problem, sizeof problem), KETRA_OK);
  EXPECT_STREQ(problem, "untouched");
}

// The C++ wrapper and the porting header over the same calls: one number for one name, their
// failures as each reports them.
TEST(RegisteredMessages, TheWrapperAndThePortingHeaderAgree) {
  const std::uint32_t number = ketra::register_message("Wrapped.Name");
  EXPECT_EQ(RegisterWindowMessage("WRAPPED.NAME"), number);
  EXPECT_EQ(RegisterWindowMessageA("wrapped.name"), number);
  EXPECT_EQ(ketra::registered_message_name(number), "Wrapped.Name");

  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  try {
    (void)ketra::registered_message_name(KETRA_REGISTERED_MESSAGE_FIRST - 1);
    ADD_FAILURE() << "no exception for a number outside the range";
  } catch (const ketra::Error& e) {
    EXPECT_EQ(e.code(), KETRA_ERROR_INVALID_PARAMETER);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kChild) == 0) return ChildMain(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

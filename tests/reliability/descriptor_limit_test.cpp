// The real headless server under a table of descriptor limits (prlimit --nofile): at every limit
// it either refuses to start, saying in words that it has run out of file descriptors, or it
// serves sends and posts in full. It never crashes, never hangs a client, and never offers a
// handle that answers nothing. (Below 5, the system's loader may already fail to open the
// program's libraries, before any of our code runs.)
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "headless_server.h"
#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

constexpr std::chrono::seconds kBound{60};
constexpr int kRoundsOfTraffic = 3;
constexpr const char* kPrlimit = "/usr/bin/prlimit";  // util-linux, on every Debian system

struct LimitCase {
  int limit;
  enum { MayRefuse, MustServe } expect;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << "nofile=" << c.limit; }

class DescriptorLimit : public testing::TestWithParam<LimitCase> {};

// Reads the server's lines until channel 1 has reached `count`.
bool WaitForChannel1(ChildProcess& server, int count) {
  const std::string wanted = "channel1 " + std::to_string(count);
  for (;;) {
    const auto line = server.ReadLine(In(kBound));
    if (!line) return false;
    if (*line == wanted) return true;
  }
}

// A sanitizer's own runtime needs descriptors: at the lowest limits the sanitized server cannot
// even load it, which says nothing about the server.
constexpr int kLowestLimitUnderSanitizers = 24;
constexpr bool kUnderSanitizer =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

TEST_P(DescriptorLimit, TheServerRefusesInWordsOrServesInFull) {
  const LimitCase c = GetParam();
  if (kUnderSanitizer && c.limit < kLowestLimitUnderSanitizers) {
    GTEST_SKIP() << "the sanitizer runtime itself runs out of descriptors at this limit";
  }
  PrivateRuntimeDir dir;
  ChildProcess server(kPrlimit, {"--nofile=" + std::to_string(c.limit), KETRA_SERVER, "--headless"},
                      dir.environment());
  const auto first = server.ReadLine(In(kBound));

  if (!first) {
    ASSERT_NE(c.expect, LimitCase::MustServe) << "refused at a limit that leaves plenty of room";
    ASSERT_TRUE(server.ReadToEnd(In(kBound)));
    EXPECT_EQ(server.WaitForExit(In(kBound)), 1) << server.err();
    // In the runtime's words, or the system's where a thread cannot be created.
    const bool saysWhy = server.err().find("file descriptors") != std::string::npos ||
                         server.err().find("Too many open files") != std::string::npos;
    EXPECT_TRUE(saysWhy) << server.err();
    return;
  }
  ASSERT_EQ(first->rfind("handle ", 0), 0u) << *first;
  const std::string handle = first->substr(7);
  int counted = 0;
  for (int round = 0; round < kRoundsOfTraffic; ++round) {
    const Finished sent = KetraSend(dir, {handle});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_EQ(sent.out, "result 0\n");
    ASSERT_TRUE(WaitForChannel1(server, ++counted));
    const Finished posted = KetraSend(dir, {handle, "--post"});
    ASSERT_EQ(posted.exitCode, 0) << posted.err;
    ASSERT_TRUE(WaitForChannel1(server, ++counted)) << "a post was acknowledged but never counted";
  }
  ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
  EXPECT_EQ(server.WaitForExit(In(kBound)), 0) << server.err();
}

std::string Name(const testing::TestParamInfo<LimitCase>& info) {
  return "nofile" + std::to_string(info.param.limit);
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimit,
                         testing::Values(LimitCase{5, LimitCase::MayRefuse},
                                         LimitCase{6, LimitCase::MayRefuse}, LimitCase{8, LimitCase::MayRefuse},
                                         LimitCase{12, LimitCase::MayRefuse}, LimitCase{14, LimitCase::MayRefuse},
                                         LimitCase{15, LimitCase::MayRefuse}, LimitCase{16, LimitCase::MayRefuse},
                                         LimitCase{20, LimitCase::MayRefuse}, LimitCase{22, LimitCase::MayRefuse},
                                         LimitCase{24, LimitCase::MayRefuse},
                                         LimitCase{32, LimitCase::MayRefuse}, LimitCase{64, LimitCase::MustServe}),
                         Name);

}  // namespace
}  // namespace ketra::test

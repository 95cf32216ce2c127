// The real `ketra-server --headless` with an output nobody reads, or nobody reads any more: its
// serving never waits for the reader, the last counts still come before "closed", and SIGTERM or
// SIGINT ends it whatever its output does.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

#include "headless_server.h"
#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

constexpr std::chrono::seconds kBound{60};
// About 280 KB of count lines: well past the 64 KiB of a pipe and the server's own 64 KiB queue
// behind it, so that the server has to coalesce.
constexpr int kSends = 20000;

// ketra-send of `count` messages on `channel`; it must end, with exit code 0.
void Send(const PrivateRuntimeDir& dir, const std::string& handle, int channel, int count) {
  const Finished sent = KetraSend(dir, {handle, "--wparam", std::to_string(channel), "--count", std::to_string(count)});
  ASSERT_EQ(sent.exitCode, 0) << "sends to a server whose output nobody reads: " << sent.err;
}

TEST(HeadlessOutput, UnreadOutputHoldsUpNoSendAndTheLastCountsComeBeforeClosed) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  ASSERT_NO_FATAL_FAILURE(Send(dir, server.handle(), 1, kSends));
  ASSERT_NO_FATAL_FAILURE(Send(dir, server.handle(), 2, 7));
  const Finished close = KetraSend(dir, {server.handle(), "--close"});
  ASSERT_EQ(close.exitCode, 0) << close.err;

  // Only now is anything read: every line up to "closed", and the counts before it are final.
  std::int64_t channel1 = -1, channel2 = -1;
  for (;;) {
    const auto line = server.process().ReadLine(In(kBound));
    ASSERT_TRUE(line) << "waited for 'closed'; last counts " << channel1 << " and " << channel2;
    if (*line == "closed") break;
    if (line->rfind("channel1 ", 0) == 0) channel1 = std::stoll(line->substr(9));
    if (line->rfind("channel2 ", 0) == 0) channel2 = std::stoll(line->substr(9));
  }
  EXPECT_EQ(channel1, kSends);
  EXPECT_EQ(channel2, 7);
}

TEST(HeadlessOutput, AReaderThatWentAwayIsToldOnceOnStderrAndTheServerServesOn) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  server.process().CloseStdout();
  for (int round = 0; round < 3; ++round) ASSERT_NO_FATAL_FAILURE(Send(dir, server.handle(), 1 + round % 2, 100));

  ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
  ASSERT_TRUE(server.process().ReadToEnd(In(kBound))) << "waited for the server's stderr to end";
  EXPECT_EQ(server.process().WaitForExit(In(kBound)), 0);
  std::istringstream err(server.process().err());
  int said = 0;
  for (std::string line; std::getline(err, line);) {
    if (line.rfind("ketra-server: standard output failed", 0) == 0) ++said;
  }
  EXPECT_EQ(said, 1) << server.process().err();
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, EndsTheServerWhileItsOutputIsFull) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  ASSERT_NO_FATAL_FAILURE(Send(dir, server.handle(), 1, kSends));
  ASSERT_EQ(::kill(server.pid(), GetParam()), 0);
  EXPECT_EQ(server.process().WaitForExit(In(kBound)), 0) << "waited for the server to end";
}

INSTANTIATE_TEST_SUITE_P(HeadlessOutput, EndingSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
}  // namespace ketra::test

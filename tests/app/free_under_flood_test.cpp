// Closing the worker's window while a client floods it with posts: a real ketra-send posts
// without end (its queue stays full), and the close (Free Msg Thread, or a WM_CLOSE a client
// sends) must still end the worker. From the close on, the window refuses new posts, so the
// flooding client is told "no window" and ends by itself; every post it was told was queued is
// counted.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>

#include "support/event_wait.h"
#include "runtime/window_messages.h"
#include "server_window_fixture.h"
#include "support/child_process.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;

constexpr int kExitNoWindow = 3;
// Far longer than any close should take; past it the flood is killed so that the test ends
// (and fails) rather than hang.
constexpr auto kWatchdog = 45s;
constexpr auto kWaitBeyondWatchdog = 90s;

// A ketra-send posting channel-1 messages without end, run and waited for on a thread of its
// own: the main thread must stay in its event loop, where the worker's count updates run.
class Flood {
 public:
  explicit Flood(rt::HWND hwnd) : thread_([this, hwnd] { Run(hwnd); }) {}
  ~Flood() { Join(thread_, "the flood's end", kWaitBeyondWatchdog); }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  bool Ended() const { return ended_.load(); }
  // After Ended:
  bool KilledByWatchdog() const { return killed_; }
  std::optional<int> ExitCode() const { return exitCode_; }
  const std::string& Err() const { return err_; }

 private:
  void Run(rt::HWND hwnd) {
    ChildProcess client(KETRA_SEND,
                        {std::to_string(hwnd), "--msg", "2048", "--wparam", "1", "--post",
                         "--count", "100000000"},
                        {});
    client.CloseStdin();
    if (!client.ReadToEnd(In(kWatchdog))) {
      killed_ = true;
      ::kill(client.pid(), SIGKILL);
      client.ReadToEnd(In(kGenerous));
    }
    exitCode_ = client.WaitForExit(In(kGenerous));
    err_ = client.err();
    ended_.store(true);
    WakeMainLoop();
  }

  std::atomic<bool> ended_{false};
  bool killed_ = false;            // written by the flood's thread before ended_
  std::optional<int> exitCode_;    // likewise
  std::string err_;                // likewise
  std::thread thread_;             // last: starts once the rest exists
};

// From "stopped after N of M posts (Q queued, R refused for a full queue...)": Q, or nullopt.
std::optional<std::int64_t> QueuedIn(const std::string& err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex(R"(\(([0-9]+) queued, [0-9]+ refused for a full queue)"))) {
    return std::nullopt;
  }
  return std::stoll(m[1]);
}

enum class CloseBy { FreeMsgThread, ClientSendsWmClose };

const char* NameOf(CloseBy closeBy) {
  return closeBy == CloseBy::FreeMsgThread ? "FreeMsgThread" : "ClientSendsWmClose";
}
void PrintTo(CloseBy closeBy, std::ostream* os) { *os << NameOf(closeBy); }

class FreeUnderFlood : public ServerWindowTest, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(FreeUnderFlood, EndsTheWorkerAndTheFloodWithEveryQueuedPostCounted) {
  const rt::HWND hwnd = CreateMsgThread();
  Flood flood(hwnd);
  // By then the client has long outrun the worker (which waits for the main thread on every
  // count): the queue is at its quota and stays there.
  ASSERT_TRUE(WaitUntil([] { return MsgCount1 >= 30000; })) << "the flood never got going";

  if (GetParam() == CloseBy::ClientSendsWmClose) {
    // The closer runs on a thread of its own for the same reason as the flood; its WM_CLOSE is
    // sent, so a full queue does not stand in its way.
    std::atomic<bool> closed{false};
    Finished closer;
    std::thread closing([&] {
      closer = RunToEnd(KETRA_SEND, {std::to_string(hwnd), "--close"}, {}, In(kGenerous));
      closed = true;
      WakeMainLoop();
    });
    const bool closerEnded = WaitUntil([&] { return closed.load(); }, kWaitBeyondWatchdog);
    Join(closing, "the closing thread's end");
    ASSERT_TRUE(closerEnded);
    EXPECT_EQ(closer.exitCode, 0) << closer.err;
    // The window's own WM_CLOSE handler has stopped the flood: no Free Msg Thread needed.
    ASSERT_TRUE(WaitUntil([&] { return flood.Ended(); }, kWaitBeyondWatchdog));
  }

  const auto freeStart = std::chrono::steady_clock::now();
  FreeMsgThread();
  const auto freeTook = std::chrono::steady_clock::now() - freeStart;
  if (GetParam() == CloseBy::FreeMsgThread) {
    std::printf("Free Msg Thread under a post flood took %.3f s\n",
                std::chrono::duration<double>(freeTook).count());
  }
  EXPECT_EQ(WMThread, nullptr);
  EXPECT_FALSE(rt::IsWindow(hwnd));

  ASSERT_TRUE(WaitUntil([&] { return flood.Ended(); }, kWaitBeyondWatchdog));
  EXPECT_FALSE(flood.KilledByWatchdog()) << "the flood went on until the watchdog killed it";
  EXPECT_EQ(flood.ExitCode(), kExitNoWindow) << flood.Err();
  EXPECT_NE(flood.Err().find("no window has handle " + std::to_string(hwnd)), std::string::npos)
      << flood.Err();
  EXPECT_EQ(flood.Err().find("unanswered"), std::string::npos) << flood.Err();
  const std::optional<std::int64_t> queued = QueuedIn(flood.Err());
  ASSERT_TRUE(queued) << flood.Err();
  EXPECT_EQ(MsgCount1, *queued) << flood.Err();
  EXPECT_EQ(Edit1Text(), std::to_string(*queued));
}

INSTANTIATE_TEST_SUITE_P(, FreeUnderFlood,
                         ::testing::Values(CloseBy::FreeMsgThread, CloseBy::ClientSendsWmClose),
                         [](const ::testing::TestParamInfo<CloseBy>& closeBy) {
                           return std::string(NameOf(closeBy.param));
                         });

}  // namespace
}  // namespace ketra::test

// The benchmark driver's children (and the window tests' ketra-send): real processes, read and
// waited on inside the Qt event loop, which must keep serving its events meanwhile and keep
// draining a child's output.
#include "support/event_loop_child.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QTimer>
#include <optional>
#include <stdexcept>
#include <string>

namespace ketra::test {
namespace {

class EventLoopChildTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::signal(SIGPIPE, SIG_IGN);  // as ketra-bench does
    static int argc = 1;
    static char name[] = "ketra_bench_driver_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
  }

  // Runs `f`, which must throw; returns what it said.
  template <typename F>
  static std::string ThrownBy(F f) {
    try {
      f();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
  }
};

TEST_F(EventLoopChildTest, TalksBothWaysAndSaysHowItEnded) {
  EventLoopChild child("/bin/sh", {"-c", "echo ready; read word; echo \"got $word\"; exit 3"});
  EXPECT_EQ(child.ReadLine(), "ready");
  child.WriteLine("go");
  EXPECT_EQ(child.ReadLine(), "got go");
  EXPECT_NE(ThrownBy([&] { child.ReadLine(); }).find("ended before"), std::string::npos);
  EXPECT_NE(ThrownBy([&] { child.WaitForEnd(); }).find("exit code 3"), std::string::npos);
}

TEST_F(EventLoopChildTest, ServesTheLoopWhileItWaits) {
  // The child ends only once a timer of this loop has answered it.
  EventLoopChild child("/bin/sh", {"-c", "read word; echo \"$word\""});
  QTimer::singleShot(0, [&child] { child.WriteLine("from the loop"); });
  const auto lines = child.WaitForEnd();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front(), "from the loop");
}

TEST_F(EventLoopChildTest, DrainsAChattyChildWhileWaitingForItsEnd) {
  // Far more than a pipe holds: the child ends only if its output is read while we wait.
  constexpr int kLines = 100'000;
  EventLoopChild child("/bin/sh", {"-c", "seq " + std::to_string(kLines)});
  const auto lines = child.WaitForEnd();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  EXPECT_EQ(lines.front(), "1");
  EXPECT_EQ(lines.back(), std::to_string(kLines));
}

TEST_F(EventLoopChildTest, SaysWhenNoLineCameInTime) {
  EventLoopChild child("/bin/sh", {"-c", "read word"});
  EXPECT_FALSE(child.ReadLineWithin(std::chrono::milliseconds(50)));
  child.Terminate();
  EXPECT_NE(ThrownBy([&] { child.WaitForEnd(); }).find("exit code " + std::to_string(128 + SIGTERM)),
            std::string::npos);
}

// The end as a test reads it: the exit code, whether a signal made it (an exit code of 143 and
// SIGTERM look alike otherwise), and a captured stderr in full.
TEST_F(EventLoopChildTest, WaitForExitTellsAnExitCodeFromASignal) {
  struct Case {
    const char* name;
    const char* script;
    int code;
    bool bySignal;
  };
  for (const Case c : {Case{"exit 0", "echo said >&2; exit 0", 0, false},
                       Case{"exit 143", "echo said >&2; exit 143", 143, false},
                       Case{"SIGTERM", "echo said >&2; kill -TERM $$", 128 + SIGTERM, true}}) {
    SCOPED_TRACE(c.name);
    EventLoopChild child("/bin/sh", {"-c", c.script}, {}, ChildStderr::kCaptured);
    child.CloseStdin();
    EXPECT_EQ(child.WaitForExit(), std::optional<int>(c.code));
    EXPECT_EQ(child.EndedBySignal(), c.bySignal);
    EXPECT_EQ(child.err(), "said\n");
  }
}

TEST_F(EventLoopChildTest, WaitForExitGivesNothingForAChildStillRunning) {
  EventLoopChild child("/bin/sh", {"-c", "read word"});
  EXPECT_EQ(child.WaitForExit(std::chrono::milliseconds(50)), std::nullopt);
  child.CloseStdin();  // read sees the end of its input
  EXPECT_EQ(child.WaitForExit(), std::optional<int>(1));
}

}  // namespace
}  // namespace ketra::test

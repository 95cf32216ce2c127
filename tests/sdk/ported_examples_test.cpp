// The programs of examples/ported, written for the platform's window messages and changed only in
// their include, built from an installed prefix and run as their users would. Each prints what the
// platform's documented behaviour makes it print; the expected lines are written out here.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 30s;

std::string Example(const std::string& name) { return std::string(KETRA_EXAMPLES_BIN) + "/" + name; }

class PortedExamplesTest : public testing::Test {
 protected:
  PrivateRuntimeDir dir_;
};

// A server found by class and title takes a string and a buffer in WM_COPYDATA and closes on a
// posted WM_CLOSE (DefWindowProc); a second client finds it by class, learns its process and pings
// it with SendMessageTimeout, and gets IsWindow's and the error's answer for a handle of nobody.
TEST_F(PortedExamplesTest, TheInboxServerTakesCopyDataFromClientsFoundByClassAndTitle) {
  ChildProcess server(Example("inbox_server"), {}, dir_.environment());
  ASSERT_EQ(server.ReadLine(In(kBound)), std::optional<std::string>("ready")) << server.err();

  const Finished ping = RunToEnd(Example("ping_window"), {"PortedInboxWindow"}, dir_.environment(), In(kBound));
  EXPECT_EQ(ping.exitCode, 0) << ping.err;
  EXPECT_EQ(ping.out, "found a window of class PortedInboxWindow, process " + std::to_string(server.pid()) +
                          "\n"
                          "answered within 2 s: 0\n"
                          "not a window\n"
                          "SendMessageTimeout failed: error 1400\n");

  const Finished client = RunToEnd(Example("inbox_client"), {}, dir_.environment(), In(kBound));
  EXPECT_EQ(client.exitCode, 0) << client.err;
  EXPECT_EQ(client.out, "sent a string and 5 numbers\n");

  ASSERT_TRUE(server.ReadToEnd(In(kBound)));
  EXPECT_EQ(server.out(), "string: hello from the client\nnumbers: 5, sum 15\nclosed\n");
  EXPECT_EQ(server.WaitForExit(In(kBound)), 0) << server.err();

  const Finished none = RunToEnd(Example("ping_window"), {"PortedInboxWindow"}, dir_.environment(), In(kBound));
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "no window of class PortedInboxWindow\n");
}

// Two listeners and an announcer agree on a registered message by name; the announcer's
// broadcasts reach both listeners, in the order posted.
TEST_F(PortedExamplesTest, ListenersGetEveryBroadcastOfTheRegisteredMessageInOrder) {
  ChildProcess first(Example("announce"), {"listen"}, dir_.environment());
  ChildProcess second(Example("announce"), {"listen"}, dir_.environment());
  for (ChildProcess* listener : {&first, &second}) {
    ASSERT_EQ(listener->ReadLine(In(kBound)), std::optional<std::string>("listening")) << listener->err();
  }
  const Finished announcer = RunToEnd(Example("announce"), {"announce", "3"}, dir_.environment(), In(kBound));
  EXPECT_EQ(announcer.exitCode, 0) << announcer.err;
  EXPECT_EQ(announcer.out, "announced 3 times\n");
  for (ChildProcess* listener : {&first, &second}) {
    ASSERT_TRUE(listener->ReadToEnd(In(kBound)));
    EXPECT_EQ(listener->out(), "announcement 1\nannouncement 2\nannouncement 3\nlast announcement\n");
    EXPECT_EQ(listener->WaitForExit(In(kBound)), 0) << listener->err();
  }
}

// Programs of one process: heap pointers posted from a worker thread to the main thread's
// message-only window, and a window timer, then a thread timer with a callback, ending the loop.
TEST_F(PortedExamplesTest, SingleProcessProgramsPrintWhatThePlatformPrints) {
  struct Case {
    const char* program;
    int exitCode;
    const char* out;
  };
  const Case cases[] = {
      {"worker_posts", 0,
       "1 squared is 1\n2 squared is 4\n3 squared is 9\n4 squared is 16\n5 squared is 25\n"
       "the worker posted 5 results\n"},
      {"timer_loop", 3,
       "window timer 7: tick 1\nwindow timer 7: tick 2\nwindow timer 7: tick 3\n"
       "thread timer: tick 1\nthread timer: tick 2\nquit with 3\n"},
      // The same program built with CMake's Ketra::winmsg instead of pkg-config.
      {"timer_loop_cmake", 3,
       "window timer 7: tick 1\nwindow timer 7: tick 2\nwindow timer 7: tick 3\n"
       "thread timer: tick 1\nthread timer: tick 2\nquit with 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Finished run = RunToEnd(Example(c.program), {}, dir_.environment(), In(kBound));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

}  // namespace
}  // namespace ketra::test

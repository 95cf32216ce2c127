// The examples, built from an installed prefix (build_examples_from_install.sh), run against a
// real headless ketra-server in a private runtime folder; the server's counts say what arrived.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "reliability/headless_server.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 30s;

std::string Example(const std::string& name) { return std::string(KETRA_EXAMPLES_BIN) + "/" + name; }

class ExamplesTest : public testing::Test {
 protected:
  PrivateRuntimeDir dir_;
};

TEST_F(ExamplesTest, TheCClientSendsOnTheChannelItIsGiven) {
  HeadlessServer server(dir_);
  const Finished run = RunToEnd(Example("send_count"), {server.handle(), "2", "25"}, dir_.environment(), In(kBound));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "sent 25, last result 0\n");
  EXPECT_TRUE(server.WaitForCounts(0, 25, In(kBound)));
}

TEST_F(ExamplesTest, ThePortedClientPostsOnChannel2) {
  HeadlessServer server(dir_);
  for (int i = 0; i < 3; ++i) {
    const Finished run = RunToEnd(Example("ported_post"), {server.handle()}, dir_.environment(), In(kBound));
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  EXPECT_TRUE(server.WaitForCounts(0, 3, In(kBound)));
}

TEST_F(ExamplesTest, TheCppClientSendsListsAndReportsAGoneWindowInWords) {
  HeadlessServer server(dir_);
  const Finished run = RunToEnd(Example("send_cpp"), {server.handle(), "10"}, dir_.environment(), In(kBound));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind(server.handle() + " " + std::to_string(server.pid()) + " ketra-server\n", 0), 0u) << run.out;
  EXPECT_TRUE(server.WaitForCounts(10, 0, In(kBound)));

  const Finished gone = RunToEnd(Example("send_cpp"), {"4000000000", "1"}, dir_.environment(), In(kBound));
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_EQ(gone.err, "window 4000000000: no window has this handle (error 1400)\n");
}

TEST_F(ExamplesTest, TheCReceiverCountsWhatKetraSendSendsAndPostsAndClosesOnRequest) {
  ChildProcess receiver(Example("receiver"), {}, dir_.environment());
  const auto line = receiver.ReadLine(In(kBound));
  ASSERT_TRUE(line.has_value() && line->rfind("handle ", 0) == 0) << receiver.err();
  const std::string handle = line->substr(7);
  EXPECT_EQ(KetraSend(dir_, {handle, "--count", "7"}).exitCode, 0);
  EXPECT_EQ(KetraSend(dir_, {handle, "--wparam", "2", "--post", "--count", "4"}).exitCode, 0);
  const Finished one = KetraSend(dir_, {handle, "--wparam", "2"});
  EXPECT_EQ(one.out, "result 5\n");  // the procedure answers with the channel's new count
  EXPECT_EQ(KetraSend(dir_, {handle, "--close"}).exitCode, 0);
  ASSERT_TRUE(receiver.ReadToEnd(In(kBound)));
  EXPECT_EQ(receiver.out(), "channel1 7\nchannel2 5\n");
  EXPECT_EQ(receiver.WaitForExit(In(kBound)), 0);
}

// The receivers that run inside another event loop (poll, GLib, libuv, Qt): each prints what its
// window gets from another process, sent and posted, and the lines of its standard input (a
// source of that loop's own), and ends its loop on WM_CLOSE.
TEST_F(ExamplesTest, TheReceiversInsideOtherEventLoopsGetSendsPostsAndTheirOwnInputThenQuit) {
  for (const char* name : {"poll_loop", "glib_loop", "uv_loop", "qt_loop"}) {
    SCOPED_TRACE(name);
    // Built from the install only where their development files are found: the test packages
    // (scripts/deps.sh) bring them.
    if (::access(Example(name).c_str(), X_OK) != 0) {
      ADD_FAILURE_AT(__FILE__, __LINE__) << Example(name) << " was not built";
      continue;
    }
    ChildProcess receiver(Example(name), {}, dir_.environment());
    const auto line = receiver.ReadLine(In(kBound));
    ASSERT_TRUE(line.has_value() && line->rfind("handle ", 0) == 0) << receiver.err();
    const std::string handle = line->substr(7);

    const Finished sent = KetraSend(dir_, {handle, "--wparam", "41"});
    EXPECT_EQ(sent.out, "result 42\n") << sent.err;
    EXPECT_EQ(receiver.ReadLine(In(kBound)), "message 0x0800 wparam 41");
    ASSERT_TRUE(receiver.WriteLine("from stdin"));
    EXPECT_EQ(receiver.ReadLine(In(kBound)), "input from stdin");
    EXPECT_EQ(KetraSend(dir_, {handle, "--wparam", "7", "--post", "--count", "2"}).exitCode, 0);
    EXPECT_EQ(receiver.ReadLine(In(kBound)), "message 0x0800 wparam 7");
    EXPECT_EQ(receiver.ReadLine(In(kBound)), "message 0x0800 wparam 7");
    EXPECT_EQ(KetraSend(dir_, {handle, "--close"}).exitCode, 0);
    ASSERT_TRUE(receiver.ReadToEnd(In(kBound)));
    EXPECT_EQ(receiver.out(), "quit 0\n");
    EXPECT_EQ(receiver.WaitForExit(In(kBound)), 0);
  }
}

}  // namespace
}  // namespace ketra::test

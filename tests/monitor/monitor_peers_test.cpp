// ketra-monitor against owners that do not behave like a live window: one stopped (SIGSTOP)
// before it answers the WATCH, one that sends what is no record, one that goes while its
// monitor is stalled; and program names that hold control bytes. Real processes and sockets in
// a private runtime folder; the misbehaving owner is played by the test over a real socket.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "headless_server.h"
#include "monitor_lines.h"
#include "runtime/wire/frame.h"
#include "support/bounded_wait.h"
#include "support/child_process.h"
#include "support/private_runtime_dir.h"
#include "sys/system.h"
#include "sys/unix_socket.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
namespace wire = rt::wire;
constexpr std::chrono::seconds kBound{120};
constexpr int kExitNoAnswer = 5;
constexpr int kExitFailure = 6;


// Sends WM_NULL probes to `handle` until `monitor` shows one: then it watches that window.
bool ProbeUntilShown(const PrivateRuntimeDir& dir, ChildProcess& monitor, const std::string& handle) {
  const Deadline end = In(kBound);
  while (std::chrono::steady_clock::now() < end) {
    if (KetraSend(dir, {handle, "--msg", "0"}).exitCode != 0) return false;
    // Each probe gets a short wait; the loop, not this wait, is what waits for the attach.
    while (const auto line = monitor.ReadLine(In(300ms))) {
      if (IsProbe(*line) && Fields(*line)[1] == handle) return true;
    }
  }
  return false;
}

// Plays a window's owner on `<hwnd>.post`: takes one connection, reads its WATCH, writes
// `answer`, and keeps the connection open until the object goes. With `reset`, it writes
// `answer` once the WATCH has arrived and closes with the WATCH unread: the monitor's next read
// fails with ECONNRESET.
class FakeOwner {
 public:
  FakeOwner(const PrivateRuntimeDir& dir, std::uint32_t hwnd, std::vector<std::uint8_t> answer, bool reset = false)
      : answer_(std::move(answer)), reset_(reset) {
    auto listener = sys::unix_socket::Listen(dir.path() + "/" + std::to_string(hwnd) + ".post");
    if (!listener) throw std::runtime_error("cannot listen: " + listener.error().Text());
    listener_ = std::move(*listener);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    stopRead_.reset(ends[0]);
    stopWrite_.reset(ends[1]);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeOwner() {
    stopWrite_.reset();
    Join(thread_, "the fake owner's end");
  }

 private:
  // Waits for `fd` to be readable, or for the object to go; false then.
  bool WaitFor(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
    return ::poll(p, 2, static_cast<int>(std::chrono::milliseconds(kBound).count())) > 0 && p[1].revents == 0;
  }
  void Serve() {
    if (!WaitFor(listener_.get())) return;
    auto connection = sys::unix_socket::Accept(listener_.get());
    if (!connection) return;
    if (reset_) {
      if (WaitFor(connection->get())) (void)sys::Send(connection->get(), answer_, 0);
      return;
    }
    std::array<std::uint8_t, wire::kRequestSizeV2> watch{};  // the monitor watches in version 2
    for (std::size_t have = 0; have < watch.size();) {
      if (!WaitFor(connection->get())) return;
      const auto n = sys::Read(connection->get(), std::span(watch).subspan(have));
      if (!n || *n == 0) return;
      have += *n;
    }
    (void)sys::Send(connection->get(), answer_, 0);
    WaitFor(connection->get());  // until the monitor hangs up or the test ends
  }

  std::vector<std::uint8_t> answer_;
  const bool reset_;
  sys::UniqueFd listener_, stopRead_, stopWrite_;
  std::thread thread_;
};

// An owner that sends what is no record, or no REPLY, is a broken peer: exit code 6, in words.
TEST(MonitorPeers, AnOwnerThatSendsWhatIsNoRecordIsABrokenPeer) {
  constexpr std::uint32_t kHwnd = 4242;
  const wire::Bytes accepted = wire::Encode(wire::Reply{1, kHwnd, 0, 0});
  wire::Record record;
  record.hwnd = kHwnd;
  record.how = wire::How::Sent;
  const wire::RecordBytes good = wire::Encode(record);
  struct Case {
    const char* what;
    std::size_t at;  // the byte of the record changed, or of the reply if no record follows
    std::uint8_t value;
    bool record;
    const char* says;
  };
  const Case cases[] = {
      {"record with a bad magic", 0, 'X', true, "bad magic"},
      {"record of another kind", 3, static_cast<std::uint8_t>(wire::Kind::Reply), true, "kind"},
      {"record of an unknown delivery", 64, 0x7F, true, "delivery"},
      {"reply with a bad magic", 1, 'X', false, "bad magic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateRuntimeDir dir;
    wire::Bytes reply = accepted;
    wire::RecordBytes broken = good;
    (c.record ? broken[c.at] : reply[c.at]) = c.value;
    std::vector<std::uint8_t> answer(reply.begin(), reply.end());
    if (c.record) answer.resize(answer.size() + broken.size());
    if (c.record) std::copy(broken.begin(), broken.end(), answer.end() - static_cast<std::ptrdiff_t>(broken.size()));
    FakeOwner owner(dir, kHwnd, std::move(answer));
    const Finished run = RunToEnd(KETRA_MONITOR, {std::to_string(kHwnd)}, dir.environment(), In(kBound));
    EXPECT_EQ(run.exitCode, kExitFailure) << run.err;
    EXPECT_NE(run.err.find("window 4242 is a broken peer"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// A reset of the monitor's connection is "gone" only for a window that is gone; with the
// window still listening, the connection broke, and the monitor says so with exit code 6.
TEST(MonitorPeers, AResetConnectionIsGoneOnlyIfTheWindowIs) {
  constexpr std::uint32_t kHwnd = 4243;
  const wire::Bytes accepted = wire::Encode(wire::Reply{1, kHwnd, 0, 0});
  for (const bool windowLives : {true, false}) {
    SCOPED_TRACE(windowLives ? "window still listening" : "window gone");
    PrivateRuntimeDir dir;
    sys::UniqueFd window;
    if (windowLives) {
      auto listener = sys::unix_socket::Listen(dir.path() + "/" + std::to_string(kHwnd));
      ASSERT_TRUE(listener) << listener.error().Text();
      window = std::move(*listener);
    }
    FakeOwner owner(dir, kHwnd, std::vector<std::uint8_t>(accepted.begin(), accepted.end()), /*reset=*/true);
    const Finished run = RunToEnd(KETRA_MONITOR, {std::to_string(kHwnd)}, dir.environment(), In(kBound));
    if (windowLives) {
      EXPECT_EQ(run.exitCode, kExitFailure) << run.err;
      EXPECT_NE(run.err.find("the connection to window 4243 broke"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("gone"), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_NE(run.err.find("window 4243 is gone"), std::string::npos) << run.err;
    }
  }
}

// A stopped program's window is listed, but its owner takes no monitor: said as such.
TEST(MonitorPeers, AStoppedOwnerIsSaidNotToAnswer) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
  const Finished run = RunToEnd(KETRA_MONITOR, {server.handle()}, dir.environment(), In(kBound));
  ::kill(server.pid(), SIGCONT);
  EXPECT_EQ(run.exitCode, kExitNoAnswer) << run.err;
  EXPECT_NE(run.err.find("window " + server.handle() + " does not answer"), std::string::npos) << run.err;
}

// --all with one owner stopped: the other windows are watched meanwhile, and the stopped one
// too once its program runs again within its bound.
TEST(MonitorPeers, AllWatchesTheOtherWindowsWhileOneOwnerDoesNotAnswer) {
  PrivateRuntimeDir dir;
  HeadlessServer stopped(dir);
  HeadlessServer live(dir);
  ASSERT_EQ(::kill(stopped.pid(), SIGSTOP), 0);
  ChildProcess monitor(KETRA_MONITOR, {"--all"}, dir.environment());
  const bool liveShown = ProbeUntilShown(dir, monitor, live.handle());
  ASSERT_EQ(::kill(stopped.pid(), SIGCONT), 0);
  ASSERT_TRUE(liveShown) << "the live window was not watched: " << monitor.err();
  EXPECT_TRUE(ProbeUntilShown(dir, monitor, stopped.handle()))
      << "the window of the owner that ran again was not watched: " << monitor.err();
}

// A monitor stopped through a flood and through its window's close: once it runs again, what it
// shows and what it says it missed add up to every message the window handled after the stop.
TEST(MonitorPeers, AMonitorStalledThroughTheCloseLearnsWhatItMissed) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  const std::string h = server.handle();
  ChildProcess monitor(KETRA_MONITOR, {h}, dir.environment());
  ASSERT_TRUE(ProbeUntilShown(dir, monitor, h)) << monitor.err();
  ASSERT_EQ(::kill(monitor.pid(), SIGSTOP), 0);

  constexpr int kSends = 50'000;
  ChildProcess sender(KETRA_SEND, {h, "--wparam", "1", "--count", std::to_string(kSends)}, dir.environment());
  ASSERT_TRUE(server.WaitForCounts(kSends, 0, In(kBound)));
  ASSERT_TRUE(sender.ReadToEnd(In(kBound)));
  ASSERT_EQ(sender.WaitForExit(In(kBound)), 0) << sender.err();
  ASSERT_EQ(KetraSend(dir, {h, "--close"}).exitCode, 0);
  ASSERT_TRUE(server.process().ReadUntil("closed", In(kBound))) << "the window did not go";

  ASSERT_EQ(::kill(monitor.pid(), SIGCONT), 0);
  ASSERT_TRUE(monitor.ReadToEnd(In(kBound)));
  EXPECT_EQ(monitor.WaitForExit(In(kBound)), 0) << monitor.err();
  std::istringstream lines(monitor.out());
  std::uint64_t shown = 0, missed = 0, closing = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto f = Fields(line);
    if (line.ends_with(" messages not shown")) {
      missed += std::stoull(f.at(0));
    } else if (IsProbe(line)) {
      continue;  // from before the stop
    } else {
      ASSERT_EQ(f.size(), 11u) << line;
      ++shown;
      if (f[5] != "0x0800") ++closing;
    }
  }
  EXPECT_GT(missed, 0u) << "the monitor's socket never filled";
  // The close adds one message, the WM_CLOSE from ketra-send; the window's own WM_DESTROY and
  // WM_NCDESTROY are called on its procedure directly and are not recorded.
  constexpr std::uint64_t kClosingMessages = 1;
  EXPECT_EQ(shown + missed, kSends + kClosingMessages) << shown << " shown (" << closing << " of the close), "
                                                       << missed << " not shown";
}

// A program name with ESC, BEL and CR (the kernel names a process after the file it runs, here
// a link to the real program) reaches no terminal raw: the text outputs escape it.
TEST(MonitorPeers, ControlBytesInProgramNamesAreEscapedInTextOutput) {
  PrivateRuntimeDir dir;
  const std::filesystem::path links = std::filesystem::path(dir.path()).parent_path() /
                                      ("names-" + std::to_string(::getpid()));
  std::filesystem::create_directories(links);
  const std::string name = "a\x1b[2J\a\rb";  // clear screen, bell, carriage return
  const std::string escaped = "a\\x1b[2J\\x07\\x0db";
  const auto server = links / ("s" + name);
  const auto sender = links / ("c" + name);
  std::filesystem::create_symlink(KETRA_SERVER, server);
  std::filesystem::create_symlink(KETRA_SEND, sender);

  ChildProcess owner(server.string(), {"--headless"}, dir.environment());
  const auto first = owner.ReadLine(In(kBound));
  ASSERT_TRUE(first && first->rfind("handle ", 0) == 0) << owner.err();
  const std::string h = first->substr(7);

  const Finished list = KetraSend(dir, {"--list"});
  EXPECT_EQ(list.out, h + " " + std::to_string(owner.pid()) + " s" + escaped + " \"KetraMsgServerWorker\" \"\"\n");

  ChildProcess monitor(KETRA_MONITOR, {h}, dir.environment());
  ASSERT_TRUE(ProbeUntilShown(dir, monitor, h)) << monitor.err();
  ChildProcess client(sender.string(), {h, "--wparam", "1"}, dir.environment());
  ASSERT_TRUE(client.ReadToEnd(In(kBound)));
  ASSERT_EQ(client.WaitForExit(In(kBound)), 0) << client.err();
  const auto line = monitor.ReadLine(In(kBound));
  ASSERT_TRUE(line) << monitor.err();
  EXPECT_NE(line->find(" c" + escaped + " "), std::string::npos) << *line;
  for (const char raw : {'\x1b', '\a', '\r'}) {
    EXPECT_EQ(line->find(raw), std::string::npos) << *line;
    EXPECT_EQ(list.out.find(raw), std::string::npos) << list.out;
  }
  std::filesystem::remove_all(links);
}

}  // namespace
}  // namespace ketra::test

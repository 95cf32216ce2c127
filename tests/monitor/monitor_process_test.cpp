// ketra-monitor against the real `ketra-server --headless` and real clients (ketra-send, the
// hostile client), over the sockets of a private runtime folder: what it shows, that a stalled,
// killed or hostile monitor leaves the window serving with exact counts, and who may attach.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <ketra/numbers.h>

#include "headless_server.h"
#include "monitor_lines.h"
#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr std::chrono::seconds kBound{120};

// The next line that is not a probe (WM_NULL, sent while waiting for monitors to attach).
std::optional<std::string> NextLine(ChildProcess& monitor) {
  for (;;) {
    auto line = monitor.ReadLine(In(kBound));
    if (!line || !IsProbe(*line)) return line;
  }
}

// Starts ketra-monitor with `args` and returns once it watches: a WM_NULL probe is sent until
// one shows up (a probe sent before it attached is never shown).
std::unique_ptr<ChildProcess> StartMonitor(const PrivateRuntimeDir& dir, const std::string& handle,
                                           const std::vector<std::string>& args) {
  auto monitor = std::make_unique<ChildProcess>(KETRA_MONITOR, args, dir.environment());
  const Deadline end = In(kBound);
  while (std::chrono::steady_clock::now() < end) {
    const Finished probe = KetraSend(dir, {handle, "--msg", "0"});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    // Each probe gets a short wait; the loop, not this wait, is what waits for the attach.
    if (auto line = monitor->ReadLine(In(300ms))) {
      EXPECT_TRUE(IsProbe(*line)) << *line;
      return monitor;
    }
  }
  ADD_FAILURE() << "the monitor showed no probe: " << monitor->err();
  return monitor;
}

// One client run per row; both monitors (text and JSON) must show exactly it, in order.
TEST(Monitor, ShowsEveryMessageInOrderWithWhatTheClientsSent) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  const std::string h = server.handle();
  auto text = StartMonitor(dir, h, {h});
  auto json = StartMonitor(dir, h, {h, "--json"});

  struct Row {
    const char* what;
    std::vector<std::string> args;
    const char* how;
    const char* number;
    const char* name;
    const char* wParam;
    const char* lParam;
    const char* result;  // "-" for a post
  };
  const Row rows[] = {
      {"send, channel 1", {h, "--wparam", "1"}, "sent", "0x0800", "WM_CLIENT_MSG", "1", "0", "0"},
      {"post, channel 2", {h, "--post", "--wparam", "2", "--lparam", "-7"}, "posted", "0x0800", "WM_CLIENT_MSG", "2",
       "-7", "-"},
      {"unnamed number", {h, "--msg", "0x1234", "--wparam", "0xFFFFFFFF", "--lparam", "5"}, "sent", "0x1234",
       "0x1234", "4294967295", "5", "0"},
      {"named number", {h, "--msg", "0x11", "--wparam", "0"}, "sent", "0x0011", "WM_QUERYENDSESSION", "0", "0", "0"},
      {"broadcast send", {"--broadcast", "--msg", "0x400", "--wparam", "3"}, "broadcast", "0x0400", "WM_USER", "3",
       "0", "0"},
      {"broadcast post", {"--broadcast", "--post", "--msg", "0x401", "--wparam", "4"}, "broadcast", "0x0401",
       "0x0401", "4", "0", "-"},
      // The first name registered in the test's folder: 0xC000, shown by its name.
      {"registered name", {h, "--registered", "Test.Registered", "--wparam", "6"}, "sent", "0xC000",
       "Test.Registered", "6", "0", "0"},
      {"close", {h, "--close"}, "sent", "0x0010", "WM_CLOSE", "0", "0", "0"},
  };
  std::uint64_t lastTime = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ChildProcess client(KETRA_SEND, row.args, dir.environment());
    ASSERT_TRUE(client.ReadToEnd(In(kBound)));
    ASSERT_EQ(client.WaitForExit(In(kBound)), 0) << client.err();
    const std::string pid = std::to_string(client.pid());

    const auto line = NextLine(*text);
    ASSERT_TRUE(line) << text->err();
    const auto f = Fields(*line);
    ASSERT_EQ(f.size(), 11u) << *line;
    EXPECT_EQ(f[1], h);
    EXPECT_EQ(f[2], row.how);
    EXPECT_EQ(f[3], pid);
    EXPECT_EQ(f[4], "ketra-send");
    EXPECT_EQ(f[5], row.number);
    EXPECT_EQ(f[6], row.name);
    EXPECT_EQ(f[7], row.wParam);
    EXPECT_EQ(f[8], row.lParam);
    EXPECT_EQ(f[9], row.result);
    EXPECT_GE(std::stod(f[10]), 0.0);
    const std::uint64_t time = std::stoull(f[0]);
    EXPECT_GE(time, lastTime) << "lines out of order";
    lastTime = time;

    const auto object = NextLine(*json);
    ASSERT_TRUE(object) << json->err();
    const std::string name = std::string(row.name).rfind("0x", 0) == 0 ? "null" : "\"" + std::string(row.name) + "\"";
    const std::string result = std::string(row.result) == "-" ? "null" : row.result;
    for (const std::string& part :
         {"\"time_us\":" + f[0], "\"hwnd\":" + h, "\"how\":\"" + std::string(row.how) + "\"", "\"pid\":" + pid,
          std::string("\"program\":\"ketra-send\""), "\"msg\":" + std::to_string(std::stoul(row.number, nullptr, 16)),
          "\"name\":" + name, "\"wparam\":" + std::string(row.wParam), "\"lparam\":" + std::string(row.lParam),
          "\"result\":" + result}) {
      EXPECT_NE(object->find(part), std::string::npos) << part << " not in " << *object;
    }
  }
  // Both monitors end by themselves with the window, after its last message.
  for (ChildProcess* monitor : {text.get(), json.get()}) {
    ASSERT_TRUE(monitor->ReadToEnd(In(kBound)));
    EXPECT_EQ(monitor->WaitForExit(In(kBound)), 0);
    EXPECT_NE(monitor->err().find("window " + h + " is gone"), std::string::npos) << monitor->err();
  }
  EXPECT_TRUE(server.WaitForCounts(1, 1, In(kBound)));
}

// A monitor stopped (SIGSTOP) through a flood of 100,000 messages from two clients: the window
// counts every one; once the monitor runs again it shows what its buffer held and says how many
// it missed, and the two add up to what was sent.
TEST(Monitor, AStalledMonitorCostsTheWindowNothingAndCountsWhatItMissed) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  const std::string h = server.handle();
  auto monitor = StartMonitor(dir, h, {h, "--message", "0", "--message", "0x0800", "--message", "0x0402"});
  ASSERT_EQ(::kill(monitor->pid(), SIGSTOP), 0);

  constexpr int kEach = 50'000;
  ChildProcess sender(KETRA_SEND, {h, "--wparam", "1", "--count", std::to_string(kEach)}, dir.environment());
  // Sends on both channels: a post may be refused when the queue is full, a send never is.
  ChildProcess poster(KETRA_SEND, {h, "--wparam", "2", "--count", std::to_string(kEach)}, dir.environment());
  ASSERT_TRUE(server.WaitForCounts(kEach, kEach, In(kBound)));
  for (ChildProcess* client : {&sender, &poster}) {
    ASSERT_TRUE(client->ReadToEnd(In(kBound)));
    EXPECT_EQ(client->WaitForExit(In(kBound)), 0) << client->err();
  }

  ASSERT_EQ(::kill(monitor->pid(), SIGCONT), 0);
  // A marker that finds the socket still full (the monitor has not caught up yet) is itself
  // not shown: markers are sent until one shows, each counted.
  std::uint64_t shown = 0, missed = 0, notices = 0, markers = 0;
  const Deadline end = In(kBound);
  bool markerShown = false;
  while (!markerShown && std::chrono::steady_clock::now() < end) {
    const Finished marker = KetraSend(dir, {h, "--msg", "0x0402"});
    ASSERT_EQ(marker.exitCode, 0) << marker.err;
    ++markers;
    // Lines flow while the monitor catches up; a pause means this marker was not shown.
    while (!markerShown) {
      const auto line = monitor->ReadLine(In(500ms));
      if (!line) break;
      if (IsProbe(*line)) continue;
      const auto f = Fields(*line);
      if (line->ends_with(" messages not shown")) {
        missed += std::stoull(f[0]);
        ++notices;
        continue;
      }
      ASSERT_EQ(f.size(), 11u) << *line;
      ++shown;
      markerShown = f[5] == "0x0402";
    }
  }
  ASSERT_TRUE(markerShown) << "no marker came: " << monitor->err();
  // A marker sent after one that was only late may still be on its way.
  while (shown + missed < 2u * kEach + markers) {
    const auto line = NextLine(*monitor);
    ASSERT_TRUE(line) << shown << " shown, " << missed << " missed, " << markers << " markers";
    const auto f = Fields(*line);
    if (line->ends_with(" messages not shown")) {
      missed += std::stoull(f[0]);
      continue;
    }
    ++shown;
  }
  EXPECT_GE(notices, 1u);
  EXPECT_EQ(shown + missed, 2u * kEach + markers) << shown << " shown, " << missed << " missed, " << markers
                                                   << " markers";
  EXPECT_EQ(server.count(1), kEach);
  EXPECT_EQ(server.count(2), kEach);
}

// A monitor killed while messages stream to it: the flood goes on to its end, every message is
// counted, and the window serves a new client and a new monitor.
TEST(Monitor, AMonitorKilledMidStreamLeavesTheWindowServing) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  const std::string h = server.handle();
  auto monitor = StartMonitor(dir, h, {h});
  constexpr int kFlood = 20'000;
  ChildProcess flood(KETRA_SEND, {h, "--wparam", "1", "--count", std::to_string(kFlood)}, dir.environment());
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(NextLine(*monitor)) << "the stream did not start";
  ASSERT_EQ(::kill(monitor->pid(), SIGKILL), 0);
  EXPECT_EQ(monitor->WaitForExit(In(kBound)), 128 + SIGKILL);

  // The server's count lines are read until the flood's last count, then the flood ends.
  ASSERT_TRUE(server.WaitForCounts(kFlood, 0, In(kBound)));
  ASSERT_TRUE(flood.ReadToEnd(In(kBound)));
  EXPECT_EQ(flood.WaitForExit(In(kBound)), 0) << flood.err();
  const Finished after = KetraSend(dir, {h, "--wparam", "2"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.out, "result 0\n");
  EXPECT_TRUE(server.WaitForCounts(kFlood, 1, In(kBound)));
  // A new monitor attaches (StartMonitor fails the test if its probe never shows).
  const auto next = StartMonitor(dir, h, {h});
  ASSERT_EQ(::kill(next->pid(), SIGTERM), 0);
  ASSERT_TRUE(next->ReadToEnd(In(kBound)));
  EXPECT_EQ(next->WaitForExit(In(kBound)), 0);
}

// Misbehaving monitor peers get what a misbehaving client gets: their connection closes, and a
// well-behaved monitor watching all along misses nothing.
TEST(Monitor, HostileMonitorPeersAreClosedAndNothingElseChanges) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  const std::string h = server.handle();
  auto monitor = StartMonitor(dir, h, {h, "--message", "0", "--message", "0x0800"});
  struct Case {
    const char* mode;
    const char* verdict;
  };
  const Case cases[] = {
      {"watchmalformed", "closed\n"},   // a WATCH that names a message is no WATCH
      {"watchtalk", "reply 0\nclosed\n"},  // a monitor that writes after its WATCH
      {"watch", "reply 0\n"},           // a monitor that hangs up at once
      {"postwatch", "reply 0\nclosed\n"},  // a WATCH after a post on the same connection
  };
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Finished run = RunToEnd(KETRA_HOSTILE_CLIENT, {dir.path(), h, c.mode}, {}, In(kBound));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.verdict);
    const Finished client = KetraSend(dir, {h, "--wparam", "1"});
    EXPECT_EQ(client.exitCode, 0) << client.err;
    ++sent;
    EXPECT_TRUE(server.WaitForCounts(sent, 0, In(kBound)));
    const auto line = NextLine(*monitor);
    ASSERT_TRUE(line);
    EXPECT_EQ(Fields(*line).at(5), "0x0800");
  }
}

// Another user reaches neither the window as a monitor nor the folder: the peer check closes
// a WATCH from uid 65534 before any answer, and ketra-monitor run as that user refuses the folder.
TEST(Monitor, AnotherUserCannotAttach) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a monitor as another user (uid 65534)";
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  const std::string h = server.handle();
  auto monitor = StartMonitor(dir, h, {h});
  const std::string postSocket = dir.path() + "/" + h + ".post";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(postSocket.c_str(), 0777), 0);
  const std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
  auto hostile = asNobody;
  for (const std::string& a : {std::string(KETRA_HOSTILE_CLIENT), dir.path(), h, std::string("watch")}) {
    hostile.push_back(a);
  }
  const Finished raw = RunToEnd("/usr/bin/setpriv", hostile, {}, In(kBound));
  EXPECT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_EQ(raw.out, "closed\n");
  auto program = asNobody;
  program.push_back(KETRA_MONITOR);
  program.push_back(h);
  const Finished refused = RunToEnd("/usr/bin/setpriv", program, dir.environment(), In(kBound));
  EXPECT_EQ(refused.exitCode, 6);
  EXPECT_NE(refused.err.find(dir.path()), std::string::npos) << refused.err;
  ::chmod(dir.path().c_str(), 0700);

  // The owner's monitor saw nothing of it and still sees the next message.
  const Finished client = KetraSend(dir, {h, "--wparam", "2"});
  EXPECT_EQ(client.exitCode, 0) << client.err;
  const auto line = NextLine(*monitor);
  ASSERT_TRUE(line);
  EXPECT_EQ(Fields(*line).at(7), "2");
}

// Filters and --count: only messages of the chosen sender and number are shown, and the
// monitor stops by itself after N of them.
TEST(Monitor, FiltersBySenderAndNumberAndStopsAfterCount) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  const std::string h = server.handle();
  // A sender that sends for ever, and another one meanwhile; only the first is to be shown.
  ChildProcess chosen(KETRA_HOSTILE_CLIENT, {dir.path(), h, "sendlog"}, {});
  ChildProcess other(KETRA_SEND, {h, "--wparam", "2", "--count", "5000"}, dir.environment());
  ChildProcess monitor(KETRA_MONITOR, {h, "--pid", std::to_string(chosen.pid()), "--message", "0x800", "--count", "5"},
                       dir.environment());
  ASSERT_TRUE(monitor.ReadToEnd(In(kBound)));
  EXPECT_EQ(monitor.WaitForExit(In(kBound)), 0) << monitor.err();
  std::istringstream lines(monitor.out());
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with(" messages not shown")) continue;
    const auto f = Fields(line);
    ASSERT_EQ(f.size(), 11u) << line;
    EXPECT_EQ(f[3], std::to_string(chosen.pid()));
    EXPECT_EQ(f[5], "0x0800");
    ++count;
  }
  EXPECT_EQ(count, 5);
}

// --all watches every window of the user, those that appear later too; SIGINT ends it cleanly.
TEST(Monitor, AllWatchesWindowsThatAppearLaterAndEndsOnCtrlC) {
  PrivateRuntimeDir dir;
  HeadlessServer first(dir);
  auto monitor = StartMonitor(dir, first.handle(), {"--all"});
  HeadlessServer second(dir);
  // The new window is watched once a probe to it shows up.
  bool seen = false;
  const Deadline end = In(kBound);
  while (!seen && std::chrono::steady_clock::now() < end) {
    ASSERT_EQ(KetraSend(dir, {second.handle(), "--msg", "0"}).exitCode, 0);
    while (auto line = monitor->ReadLine(In(300ms))) {
      if (Fields(*line).at(1) == second.handle()) seen = true;
    }
  }
  ASSERT_TRUE(seen) << "the window that appeared later was never shown";
  for (const HeadlessServer* server : {&first, &second}) {
    ASSERT_EQ(KetraSend(dir, {server->handle(), "--wparam", "1"}).exitCode, 0);
    const auto line = NextLine(*monitor);
    ASSERT_TRUE(line);
    EXPECT_EQ(Fields(*line).at(1), server->handle());
  }
  ASSERT_EQ(::kill(monitor->pid(), SIGINT), 0);
  ASSERT_TRUE(monitor->ReadToEnd(In(kBound)));
  EXPECT_EQ(monitor->WaitForExit(In(kBound)), 0) << monitor->err();
}

// --find chooses the window by its class, in any case: the server's worker, without its handle.
TEST(Monitor, FindWatchesTheWindowOfThatClass) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  const std::string h = server.handle();
  auto monitor = StartMonitor(dir, h, {"--find", "ketramsgserverworker"});
  ASSERT_EQ(KetraSend(dir, {"--find", "KetraMsgServerWorker", "--wparam", "2"}).exitCode, 0);
  const auto line = NextLine(*monitor);
  ASSERT_TRUE(line);
  EXPECT_EQ(Fields(*line).at(1), h);
  EXPECT_EQ(Fields(*line).at(7), "2");
}

// Mistakes on the command line and a handle nobody has: the exit codes --help lists, in words.
TEST(Monitor, CommandLineMistakesAreSaidInWordsWithTheirExitCodes) {
  PrivateRuntimeDir dir;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {{}, 2, "give a HANDLE, --find / --title, or --all"},
      {{"--all", "123"}, 2, "--all takes no HANDLE"},
      {{"--all", "--find", "Worker"}, 2, "--all watches every window: give no --find or --title"},
      {{"123", "--title", "Main"}, 2, "give either HANDLE or --find / --title, not both"},
      {{"--find", std::string(KETRA_WINDOW_NAME_MAX + 1, 'x')}, 2, "--find and --title take at most 255 bytes"},
      {{"--find", "Nobody", "--title", "Main"}, 3, "no window of class \"Nobody\" titled \"Main\""},
      {{"65535"}, 2, "not a window's handle"},
      {{"12x"}, 2, "not a window's handle"},
      {{"123", "--count", "0"}, 2, "--count"},
      {{"123", "--message", "x"}, 2, "--message"},
      {{"123", "--frobnicate"}, 2, "--frobnicate"},
      {{"123"}, 3, "no window has handle 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Finished run = RunToEnd(KETRA_MONITOR, c.args, dir.environment(), In(kBound));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const Finished help = RunToEnd(KETRA_MONITOR, {"--help"}, dir.environment(), In(kBound));
  EXPECT_EQ(help.exitCode, 0);
  for (const char* code : {"  0  ", "  2  ", "  3  ", "  5  ", "  6  ", "  7  "}) {
    EXPECT_NE(help.out.find(code), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace ketra::test

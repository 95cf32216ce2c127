// ketra-send as users run it: a child process talking to ketra-test-host peers over the real
// sockets of a private runtime folder, checked by its exit code, its output and what the peers saw.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ketra/numbers.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/private_runtime_dir.h"
#include "support/stopped_process.h"
#include "support/test_host_process.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 30s;  // generous: the suite may run under sanitizers on a busy machine

class KetraSendTest : public ::testing::Test {
 protected:
  Finished Send(const std::vector<std::string>& args) {
    return RunToEnd(KETRA_SEND_PATH, args, dir_.environment(), In(kBound));
  }
  std::unique_ptr<TestHost> StartHost(const std::vector<std::string>& args = {}) {
    return std::make_unique<TestHost>(args, dir_.environment());
  }

  PrivateRuntimeDir dir_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct SendCase {
  std::string hostResult;
  std::vector<std::string> args;
  std::string printed;
  std::string seen;  // "MSG WPARAM LPARAM" as the host prints them
};

TEST_F(KetraSendTest, SendPrintsTheProceduresResultAndTheHostSawTheMessage) {
  const SendCase cases[] = {
      {"0", {}, "result 0", "2048 1 0"},
      {"42", {"--wparam", "2", "--lparam", "-7"}, "result 42", "2048 2 -7"},
      {"-5", {"--msg", "0x9000", "--wparam", "-1", "--lparam", "0x7fffffff"}, "result -5",
       "36864 4294967295 2147483647"},
      {"2147483647", {"--wparam", "0xFFFFFFFF", "--lparam", "4294967295"}, "result 2147483647",
       "2048 4294967295 -1"},
  };
  for (const auto& c : cases) {
    auto host = StartHost({"--result", c.hostResult});
    std::vector<std::string> args{host->handle()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finished run = Send(args);
    EXPECT_EQ(run.exitCode, 0) << c.printed << ": " << run.err;
    EXPECT_EQ(run.out, c.printed + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(host->Saw("got " + host->handle() + " " + c.seen)) << c.seen;
    EXPECT_EQ(host->End(), 0);
  }
}

// --data: a file's bytes, or standard input's, reach the host whole (by hash), with the tag; a
// file over the limit is refused in words before anything is sent.
TEST_F(KetraSendTest, DataFromAFileOrStandardInputArrivesWholeAndTooLargeIsRefused) {
  auto host = StartHost({"--result", "5"});
  const std::string hwnd = std::to_string(host->hwnd(0));
  const std::string small = dir_.path() + "/small.bin";
  const std::string large = dir_.path() + "/large.bin";
  const std::string tooLarge = dir_.path() + "/too-large.bin";
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211u;
  std::ofstream(small, std::ios::binary) << "abc";
  std::ofstream(large, std::ios::binary) << bytes;
  std::ofstream(tooLarge).close();
  ASSERT_EQ(::truncate(tooLarge.c_str(), KETRA_DATA_LIMIT + 1), 0);  // sparse: nothing written

  auto done = Send({hwnd, "--data", large, "--tag", "18446744073709551615"});
  EXPECT_EQ(done.exitCode, 0) << done.err;
  EXPECT_EQ(done.out, "result 5\n");
  EXPECT_TRUE(host->Saw("data " + hwnd + " tag 18446744073709551615 bytes " + std::to_string(bytes.size()) +
                        " hash " + std::to_string(hash)));

  done = RunToEnd("/bin/sh", {"-c", std::string(KETRA_SEND_PATH) + " " + hwnd + " --data - --tag 7 < " + small},
                  dir_.environment(), In(kBound));
  EXPECT_EQ(done.exitCode, 0) << done.err;
  EXPECT_TRUE(host->Saw("data " + hwnd + " tag 7 bytes 3 hash 16654208175385433931"));

  done = Send({hwnd, "--data", tooLarge});
  EXPECT_EQ(done.exitCode, 2);
  EXPECT_NE(done.err.find("holds more than 67108864 bytes"), std::string::npos) << done.err;
  EXPECT_TRUE(done.out.empty());
}

TEST_F(KetraSendTest, PostPrintsNothingAndTheHostGetsTheMessage) {
  auto host = StartHost();
  const Finished run = Send({host->handle(), "--post", "--wparam", "2", "--lparam", "9"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(host->Saw("got " + host->handle() + " 2048 2 9"));
}

TEST_F(KetraSendTest, CloseDestroysTheWindowAndTheHostEndsWithIt) {
  auto host = StartHost();
  const std::string h = host->handle();
  const Finished run = Send({h, "--close"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "result 0\n");
  EXPECT_TRUE(host->Saw("got " + h + " 16 0 0"));
  EXPECT_TRUE(host->Saw("got " + h + " 130 0 0"));  // WM_NCDESTROY: the window is gone
  // The host ends on its own, with stdin still open, because it has no window left.
  const auto code = host->process().WaitForExit(In(kBound));
  ASSERT_TRUE(code.has_value()) << "the host did not end after its last window closed";
  EXPECT_EQ(*code, 0);

  const Finished again = Send({h});
  EXPECT_EQ(again.exitCode, 3);
  EXPECT_EQ(again.err, "ketra-send: no window has handle " + h + " in the runtime folder " + dir_.path() + "\n");
}

// The words name the folder searched: a client started without the server's XDG_RUNTIME_DIR,
// say, looks in another folder, and "no window" alone would send its user the wrong way.
TEST_F(KetraSendTest, AHandleWithNoWindowGivesExitCode3AndWordsNamingTheFolderSearched) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"123"}, {"123", "--post"}, {"0x7B", "--count", "5"}, {"123", "--close"}}) {
    const Finished run = Send(args);
    EXPECT_EQ(run.exitCode, 3) << args.at(1 % args.size());
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("ketra-send: no window has handle 123 in the runtime folder " + dir_.path()),
              std::string::npos)
        << run.err;
  }
}

// A killed owner leaves its socket files behind; they must read as "no window", not hang.
TEST_F(KetraSendTest, TheWindowOfAKilledHostIsReportedGone) {
  auto host = StartHost();
  const std::string h = host->handle();
  ASSERT_EQ(kill(host->pid(), SIGKILL), 0);
  ASSERT_EQ(host->process().WaitForExit(In(kBound)), 128 + SIGKILL);
  for (const char* mode : {"--timeout=60000", "--post"}) {
    const Finished run = Send({h, mode});
    EXPECT_EQ(run.exitCode, 3) << mode << ": " << run.err;
    EXPECT_EQ(run.err, "ketra-send: no window has handle " + h + " in the runtime folder " + dir_.path() + "\n")
        << mode;
  }
  const Finished list = Send({"--list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "");
}

TEST_F(KetraSendTest, ASendToAStalledHostTimesOutWithExitCode5AndIsNeverDelivered) {
  auto host = StartHost({"--stall"});
  const std::string h = host->handle();
  const auto start = std::chrono::steady_clock::now();
  const Finished run = Send({h, "--timeout", "200", "--msg", "0x0801"});
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(run.exitCode, 5) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ketra-send: window " + h + " did not answer within 200 ms\n");
  // At its end the host destroys the window; the withdrawn message must not have run before.
  host->process().CloseStdin();
  const auto lines = host->LinesUntil("got " + h + " 130 0 0");
  EXPECT_EQ(lines.back(), "got " + h + " 130 0 0");
  for (const auto& line : lines) EXPECT_EQ(line.find(" 2049 "), std::string::npos) << line;
}

// A post waits for the window's program only while that program runs: to a stopped one it ends
// at --timeout, or at the library's default bound without it (a --count run too), and the post
// is never delivered.
TEST_F(KetraSendTest, APostToAStoppedHostTimesOutWithExitCode5AndIsNeverDelivered) {
  struct Case {
    std::vector<std::string> options;
    const char* wParam;
    const char* before;  // the words before "window H did not answer within ..."
    const char* waited;
  };
  const Case cases[] = {
      {{"--timeout", "300"}, "5", "", "300 ms"},
      {{}, "6", "", "5000 ms"},
      {{"--count", "3"}, "7", "stopped after 3 of 3 posts (0 queued, 0 refused for a full queue, 3 unanswered): ",
       "5000 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wParam);
    auto host = StartHost();
    const std::string h = host->handle();
    StoppedProcess stopped(host->pid());
    std::vector<std::string> args{h, "--post", "--wparam", c.wParam};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Finished run = Send(args);
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("ketra-send: ") + c.before + "window " + h + " did not answer within " + c.waited + "\n");
    stopped.Resume();
    // A send's round trip shows the host running again; posts are taken in order, and the one
    // that timed out came on a connection read before this one's.
    ASSERT_EQ(Send({h, "--timeout", "30000"}).exitCode, 0);
    ASSERT_EQ(Send({h, "--post", "--wparam", "9"}).exitCode, 0);
    for (const auto& line : host->LinesUntil("got " + h + " 2048 9 0")) {
      EXPECT_NE(line, "got " + h + " 2048 " + c.wParam + " 0") << "delivered after it timed out";
    }
  }
}

TEST_F(KetraSendTest, BroadcastPostReportsAStoppedHostWithoutHoldingUpTheOthers) {
  auto live = StartHost();
  auto halted = StartHost();
  StoppedProcess stopped(halted->pid());
  const Finished run = Send({"--broadcast", "--post", "--timeout", "300"});
  EXPECT_EQ(run.exitCode, 5) << run.err;
  const auto lines = Lines(run.out);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()),
            (std::set<std::string>{live->handle() + " posted",
                                   halted->handle() + " failed: window " + halted->handle() +
                                       " did not answer within 300 ms"}))
      << run.out;
  EXPECT_EQ(run.err, "ketra-send: 1 of 2 windows did not take the message\n");
  EXPECT_TRUE(live->Saw("got " + live->handle() + " 2048 1 0"));
}

TEST_F(KetraSendTest, CountedSendsReportRateAndLatency) {
  auto host = StartHost();
  const std::string h = host->handle();
  const Finished run = Send({h, "--count", "300", "--wparam", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");  // stderr is no terminal: no progress line
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      run.out, m,
      std::regex(R"(sent 300 in ([0-9]+\.[0-9]{3}) s: ([0-9]+) msg/s, p50 ([0-9]+) us, p99 ([0-9]+) us, max ([0-9]+) us\n)")))
      << run.out;
  const auto p50 = std::stoull(m[3]), p99 = std::stoull(m[4]), max = std::stoull(m[5]);
  EXPECT_GT(std::stoull(m[2]), 0u);
  EXPECT_LE(p50, p99);
  EXPECT_LE(p99, max);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(host->Saw("got " + h + " 2048 2 0")) << "message " << i;
}

TEST_F(KetraSendTest, CountedPostsArePipelinedAndAllQueued) {
  auto host = StartHost();
  const std::string h = host->handle();
  const Finished run = Send({h, "--count", "2000", "--post", "--lparam", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex(R"(posted 2000 in [0-9]+\.[0-9]{3} s: [0-9]+ msg/s, queued 2000, refused 0 \(queue full\)\n)")))
      << run.out;
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(host->Saw("got " + h + " 2048 1 3")) << "message " << i;
}

// A stalled owner's queue fills up: the refusals beyond the quota are counted, not hidden.
TEST_F(KetraSendTest, PostsBeyondTheQueueQuotaAreCountedAndGiveExitCode4) {
  auto host = StartHost({"--stall"});
  const std::string h = host->handle();
  const Finished run = Send({h, "--count", "10050", "--post", "--timeout", "20000"});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex(R"(posted 10050 in [0-9]+\.[0-9]{3} s: [0-9]+ msg/s, queued 10000, refused 50 \(queue full\)\n)")))
      << run.out;
  EXPECT_NE(run.err.find("ketra-send: 50 of 10050 posts were refused"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("queue of window " + h + " is full"), std::string::npos) << run.err;

  const Finished one = Send({h, "--post"});
  EXPECT_EQ(one.exitCode, 4);
  EXPECT_NE(one.err.find("is full"), std::string::npos) << one.err;
}

// The window dies in the middle of a long pipelined run: the client must stop with words and an
// exit code, not be killed by the broken connection (SIGPIPE) nor hang.
TEST_F(KetraSendTest, AHostKilledDuringARunStopsItWithWords) {
  auto host = StartHost();
  const std::string h = host->handle();
  ChildProcess client(KETRA_SEND_PATH, {h, "--count", "100000000", "--post"}, dir_.environment());
  ASSERT_TRUE(host->Saw("got " + h + " 2048 1 0"));  // the run is under way
  ASSERT_EQ(kill(host->pid(), SIGKILL), 0);
  ASSERT_TRUE(client.ReadToEnd(In(kBound)));
  const auto code = client.WaitForExit(In(kBound));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 3) << client.err();
  // Every post written is accounted for: queued, refused for a full queue, not taken, or never
  // answered (those in flight when the connection broke).
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      client.err(), m,
      std::regex(R"(ketra-send: stopped after ([0-9]+) of 100000000 posts \(([0-9]+) queued, ([0-9]+) refused for a full queue(, ([0-9]+) not taken)?(, ([0-9]+) unanswered)?\): )")))
      << client.err();
  const auto number = [&m](std::size_t i) { return m[i].matched ? std::stoull(m[i]) : 0ull; };
  EXPECT_GE(number(1), 1u);
  EXPECT_EQ(number(2) + number(3) + number(5) + number(7), number(1)) << client.err();
  EXPECT_NE(client.err().find("no window has handle " + h), std::string::npos) << client.err();
}

TEST_F(KetraSendTest, ListShowsEveryWindowWithItsProcessClassAndTitle) {
  auto first = StartHost({"--windows", "2", "--class", "Editor", "--title", "two words"});
  auto second = StartHost({"--title", "quote \" here"});
  const Finished run = Send({"--list"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::set<std::string> expected;
  for (const auto& h : first->handles()) {
    expected.insert(h + " " + std::to_string(first->pid()) + " ketra-test-host \"Editor\" \"two words\"");
  }
  expected.insert(second->handle() + " " + std::to_string(second->pid()) + " ketra-test-host \"\" \"quote \\x22 here\"");
  const auto lines = Lines(run.out);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected) << run.out;
  EXPECT_EQ(lines.size(), 3u) << "no header when stdout is no terminal";
}

TEST_F(KetraSendTest, BroadcastReachesEveryWindowOfTwoHosts) {
  auto first = StartHost({"--result", "1"});
  auto second = StartHost({"--windows", "2", "--threads", "2", "--result", "2"});
  const Finished run = Send({"--broadcast", "--wparam", "2", "--timeout", "20000"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto lines = Lines(run.out);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()),
            (std::set<std::string>{first->handle() + " result 1", second->handle(0) + " result 2",
                                   second->handle(1) + " result 2"}))
      << run.out;
  EXPECT_TRUE(first->Saw("got " + first->handle() + " 2048 2 0"));
  // Both windows of the second host, whichever thread printed first.
  std::set<std::string> seen;
  while (seen.size() < 2) {
    const auto line = second->process().ReadLine(In(kBound));
    ASSERT_TRUE(line.has_value()) << "the second host did not see the broadcast on both windows";
    if (line->ends_with(" 2048 2 0")) seen.insert(*line);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"got " + second->handle(0) + " 2048 2 0",
                                         "got " + second->handle(1) + " 2048 2 0"}));

  const Finished posted = Send({"--broadcast", "--post"});
  ASSERT_EQ(posted.exitCode, 0) << posted.err;
  EXPECT_EQ(Lines(posted.out).size(), 3u);
  for (const auto& line : Lines(posted.out)) EXPECT_TRUE(line.ends_with(" posted")) << line;
}

// More windows than any room a caller might guess: every one is reported, and every one got the
// broadcast exactly once (a broadcast made again for a bigger array would deliver it twice).
TEST_F(KetraSendTest, BroadcastReportsEachOfFortyWindowsOfTwoHostsAndDeliversToEachOnce) {
  const std::vector<std::string> twenty{"--windows", "20", "--threads", "2", "--result", "3"};
  std::vector<std::unique_ptr<TestHost>> hosts;
  hosts.push_back(StartHost(twenty));
  hosts.push_back(StartHost(twenty));
  const Finished run = Send({"--broadcast", "--wparam", "5", "--timeout", "20000"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::set<std::string> expected;
  for (const auto& host : hosts) {
    for (const std::string& h : host->handles()) expected.insert(h + " result 3");
  }
  ASSERT_EQ(expected.size(), 40u);
  const auto lines = Lines(run.out);
  EXPECT_EQ(lines.size(), 40u) << run.out;
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected) << run.out;

  // A second broadcast marks the end: a window's sent messages run in order, so each window's
  // lines up to its marker hold every delivery of the first.
  const Finished marker = Send({"--broadcast", "--msg", "0x801", "--timeout", "20000"});
  ASSERT_EQ(marker.exitCode, 0) << marker.err;
  for (const auto& host : hosts) {
    std::map<std::string, int> got;
    std::set<std::string> marked;
    while (marked.size() < host->handles().size()) {
      const auto line = host->process().ReadLine(In(kBound));
      ASSERT_TRUE(line.has_value()) << "a window of host " << host->pid() << " did not see the marker";
      std::istringstream words(*line);
      std::string word, hwnd, msg, wparam;
      words >> word >> hwnd >> msg >> wparam;
      if (word != "got") continue;
      if (msg == "2048" && wparam == "5") ++got[hwnd];
      if (msg == "2049") marked.insert(hwnd);
    }
    for (const std::string& h : host->handles()) EXPECT_EQ(got[h], 1) << "window " << h;
  }
}

TEST_F(KetraSendTest, BroadcastReportsAStalledWindowWithoutHoldingUpTheOthers) {
  auto live = StartHost({"--result", "7"});
  auto stalled = StartHost({"--stall"});
  const Finished run = Send({"--broadcast", "--timeout", "200"});
  EXPECT_EQ(run.exitCode, 5) << run.err;
  const auto lines = Lines(run.out);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()),
            (std::set<std::string>{live->handle() + " result 7",
                                   stalled->handle() + " failed: window " + stalled->handle() +
                                       " did not answer within 200 ms"}))
      << run.out;
  EXPECT_EQ(run.err, "ketra-send: 1 of 2 windows did not take the message\n");
}

TEST_F(KetraSendTest, BroadcastWithNoWindowSaysSo) {
  const Finished run = Send({"--broadcast"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ketra-send: there is no window to broadcast to\n");
}

// The runtime folder is checked before anything else; each unsafe kind is refused with words.
TEST_F(KetraSendTest, AnUnsafeRuntimeFolderGivesExitCode6) {
  const std::string open = dir_.path() + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const std::string file = dir_.path() + "/file";
  std::ofstream(file) << "x";
  const std::string link = dir_.path() + "/link";
  ASSERT_EQ(symlink(dir_.path().c_str(), link.c_str()), 0);
  const struct {
    std::string folder;
    const char* words;
  } cases[] = {
      {open, "is open to other users"},
      {file, "is not a directory"},
      {link, "is not a directory"},
      {file + "/below", "cannot create the runtime folder"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"123"}, {"--list"}, {"--broadcast"}}) {
      const Finished run = RunToEnd(KETRA_SEND_PATH, args, {{"KETRA_RUNTIME_DIR", c.folder}}, In(kBound));
      EXPECT_EQ(run.exitCode, 6) << c.folder << " " << args[0];
      EXPECT_EQ(run.err.rfind("ketra-send: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.words), std::string::npos) << c.folder << ": " << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(KetraSendTest, TheProgramAnswersBadArgumentsAndHelpLikeTheParser) {
  const Finished bad = Send({"--count", "0", "5"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("ketra-send: --count must be at least 1"), std::string::npos) << bad.err;

  const Finished none = Send({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("HANDLE is missing"), std::string::npos) << none.err;

  const Finished help = Send({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
  EXPECT_NE(help.out.find("KETRA_RUNTIME_DIR"), std::string::npos);
}

}  // namespace
}  // namespace ketra::test

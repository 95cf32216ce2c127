// The real `ketra-server --headless` against clients that misbehave on purpose
// (ketra-hostile-client), over the real sockets of a private runtime folder. After each one a
// well-behaved ketra-send must be answered, every message the server accepted must have been
// counted exactly once, and the server's memory and descriptors must stay bounded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "headless_server.h"
#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr std::chrono::seconds kBound{60};

class HostileClients : public ::testing::Test {
 protected:
  std::vector<std::string> Args(const std::string& mode, const std::string& n = "") {
    std::vector<std::string> args{dir_.path(), server_.handle(), mode};
    if (!n.empty()) args.push_back(n);
    return args;
  }
  // Runs the hostile client to its end; its one line of verdict.
  std::string Hostile(const std::string& mode, const std::string& n = "") {
    Finished run = RunToEnd(KETRA_HOSTILE_CLIENT, Args(mode, n), {}, In(kBound));
    EXPECT_EQ(run.exitCode, 0) << mode << ": " << run.out << run.err;
    while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
    return run.out;
  }
  // A well-behaved send and post, both answered.
  void ExpectServed() {
    const Finished sent = KetraSend(dir_, {server_.handle(), "--wparam", "1"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out, "result 0\n");
    const Finished posted = KetraSend(dir_, {server_.handle(), "--wparam", "2", "--post"});
    EXPECT_EQ(posted.exitCode, 0) << posted.err;
    ++expected1_;
    ++expected2_;
  }
  // The same, and then the counts are exactly what the server accepted.
  void ExpectServedAndExact() {
    ExpectServed();
    EXPECT_TRUE(server_.WaitForCounts(expected1_, expected2_, In(kBound)))
        << "counts " << server_.count(1) << " / " << server_.count(2) << ", expected " << expected1_ << " / "
        << expected2_;
  }

  PrivateRuntimeDir dir_;
  HeadlessServer server_{dir_};
  std::int64_t expected1_ = 0;
  std::int64_t expected2_ = 0;
};

// Streams that are not frames close their connection only, without a reply; valid frames in
// unusual packaging (a thousand in one write, frames cut across writes, posts followed by a
// garbled frame) are each answered and counted once. Three rounds show the memory flat.
TEST_F(HostileClients, MalformedAndOddlyPackagedStreamsLeaveTheServerServingWithExactCounts) {
  struct Case {
    const char* mode;
    const char* n;
    const char* verdict;
    std::int64_t counted1;  // sends on channel 1 the server must have counted
    std::int64_t counted2;  // posts on channel 2
  };
  const Case cases[] = {
      {"burst", "1000", "replies 1000 ok", 1000, 0},
      {"split", "20", "replies 20 ok", 20, 0},
      {"postburst", "1000", "queued 1000 refused 0", 0, 1000},
      {"postgarbage", "3", "acks 3 closed", 0, 3},
      {"oversized", "", "closed", 0, 0},
      {"short", "", "closed", 0, 0},
      {"version", "", "closed", 0, 0},
      {"wrongkind", "", "closed", 0, 0},
      {"reserved", "", "closed", 0, 0},
  };
  std::int64_t residentAfterFirstRound = 0;
  for (int round = 1; round <= 3; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.mode << " " << c.n);
      EXPECT_EQ(Hostile(c.mode, c.n), c.verdict);
      expected1_ += c.counted1;
      expected2_ += c.counted2;
      ExpectServedAndExact();
    }
    if (round == 1) residentAfterFirstRound = server_.ResidentKiB();
  }
  const std::int64_t growth = server_.ResidentKiB() - residentAfterFirstRound;
  if (HeadlessServer::kMemoryIsMeasurable) {
    EXPECT_LT(growth, 2048) << "resident memory grew by " << growth << " KiB over two more rounds";
  }
}

// Clients that connect and stay silent, or write requests and do not read the replies, hold
// only their own connections: others are served meanwhile. The non-reader is simply not read
// from once its replies stop fitting; when it reads at last, every request is answered once.
TEST_F(HostileClients, SilentAndNonReadingClientsDoNotHoldUpOthers) {
  ChildProcess silent(KETRA_HOSTILE_CLIENT, Args("silent"), {});
  ASSERT_EQ(silent.ReadLine(In(kBound)), "connected");
  ChildProcess noread(KETRA_HOSTILE_CLIENT, Args("noread", "1000"), {});
  ASSERT_EQ(noread.ReadLine(In(kBound)), "written");
  ExpectServed();  // counted, but the non-reader's messages may be counted before or after
  ExpectServed();
  silent.CloseStdin();
  noread.CloseStdin();
  EXPECT_EQ(noread.ReadLine(In(kBound)), "replies 1000 acks 1000");
  EXPECT_EQ(silent.WaitForExit(In(kBound)), 0);
  EXPECT_EQ(noread.WaitForExit(In(kBound)), 0);
  expected1_ += 1000;
  expected2_ += 1000;
  ExpectServedAndExact();
}

// A client killed after its requests were written and before the replies: the server is held
// still (SIGSTOP) so that the kill lands in exactly that gap. Its post was in the server's
// socket, so it was accepted and is counted; its send may run or be dropped with the
// connection, but never twice. The server goes on serving.
TEST_F(HostileClients, AClientKilledBetweenItsRequestsAndTheRepliesCostsNothing) {
  ASSERT_EQ(::kill(server_.pid(), SIGSTOP), 0);
  ChildProcess victim(KETRA_HOSTILE_CLIENT, Args("noread", "1"), {});
  const auto written = victim.ReadLine(In(kBound));
  ::kill(victim.pid(), SIGKILL);
  EXPECT_TRUE(victim.WaitForExit(In(kBound)));
  ASSERT_EQ(::kill(server_.pid(), SIGCONT), 0);
  ASSERT_EQ(written, "written");

  // The victim's connection is served no later than this send's: once it is answered, the
  // victim's send has run or never will.
  EXPECT_EQ(KetraSend(dir_, {server_.handle(), "--wparam", "1"}).exitCode, 0);
  EXPECT_EQ(KetraSend(dir_, {server_.handle(), "--wparam", "2"}).exitCode, 0);
  ASSERT_TRUE(server_.WaitForCount(2, 2, In(kBound)));  // the victim's post and ours
  EXPECT_GE(server_.count(1), 1);
  EXPECT_LE(server_.count(1), 2);
  expected1_ = server_.count(1);
  expected2_ = 2;
  ExpectServedAndExact();
}

// A process of another user that can reach both sockets (the folder is opened for this test
// only, after the server started) is refused on each by the peer check: nothing answered,
// nothing counted.
TEST_F(HostileClients, AnotherUserIsRefusedOnBothSockets) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user (uid 65534)";
  const std::string sendSocket = dir_.path() + "/" + server_.handle();
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(sendSocket.c_str(), 0777), 0);
  ASSERT_EQ(::chmod((sendSocket + ".post").c_str(), 0777), 0);
  for (const char* mode : {"burst", "postburst"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args{"--reuid=65534", "--regid=65534", "--clear-groups", KETRA_HOSTILE_CLIENT};
    for (const std::string& a : Args(mode, "1")) args.push_back(a);
    const Finished run = RunToEnd("/usr/bin/setpriv", args, {}, In(kBound));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("of 1 wrong"), std::string::npos) << "not refused: " << run.out;
  }
  ::chmod(dir_.path().c_str(), 0700);
  ExpectServedAndExact();  // 1 / 1: the foreign messages were not counted
}

// A client that opens connections until its own descriptor limit, with half a frame on each (so
// none of them looks finished). The server runs with the soft limit of a typical desktop
// session (1024): it keeps its connections within its own caps, keeps a well-behaved client
// answered, and holds a bounded amount of memory.
TEST(HostileClientsAtTheLimit, AClientHoardingConnectionsUpToItsLimitLocksNobodyOut) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir, {"/usr/bin/prlimit", "--nofile=1024:1024"});
  const std::int64_t residentBefore = server.ResidentKiB();
  // A client posting all along (a message that changes no count, so that the server's output
  // stays small while nobody reads it): while it is active, it is never the connection closed
  // to make room for the flood's.
  ChildProcess poster(KETRA_SEND, {server.handle(), "--msg", "1025", "--post", "--count", "200000"},
                      dir.environment());
  ChildProcess flood(KETRA_HOSTILE_CLIENT, {dir.path(), server.handle(), "flood", "4096"}, {});
  const auto holding = flood.ReadLine(In(kBound));
  ASSERT_TRUE(holding) << flood.err();
  ASSERT_EQ(holding->rfind("holding ", 0), 0u) << *holding;
  EXPECT_GT(std::stoul(holding->substr(8)), 4000u);
  ASSERT_TRUE(poster.ReadToEnd(In(kBound)));
  const auto posterExit = poster.WaitForExit(In(kBound));
  EXPECT_TRUE(posterExit == 0 || posterExit == 4) << poster.err();  // 4: some refused, queue full

  for (int i = 1; i <= 3; ++i) {
    const Finished sent = KetraSend(dir, {server.handle(), "--wparam", "1"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    const Finished posted = KetraSend(dir, {server.handle(), "--wparam", "2", "--post"});
    EXPECT_EQ(posted.exitCode, 0) << posted.err;
    EXPECT_TRUE(server.WaitForCounts(i, i, In(kBound)));
  }
  // A quarter of its limit for sends and one for posts at most, plus the program's own.
  EXPECT_LT(server.OpenDescriptors(), 600u);
  if (HeadlessServer::kMemoryIsMeasurable) {
    EXPECT_LT(server.ResidentKiB() - residentBefore, 16 * 1024);
  }

  flood.CloseStdin();
  EXPECT_EQ(flood.WaitForExit(In(kBound)), 0);
  const Finished after = KetraSend(dir, {server.handle(), "--wparam", "1", "--count", "100"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_TRUE(server.WaitForCounts(103, 3, In(kBound)));
}

}  // namespace
}  // namespace ketra::test

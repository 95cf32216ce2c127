// Faults around the real `ketra-server --headless`: the server killed under its clients, clients
// killed in the middle of a run, and a runtime folder that must not be used.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "headless_server.h"
#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

constexpr std::chrono::seconds kBound{60};
constexpr int kExitNoWindow = 3;

// kill -9 of the server while clients send and post on both channels: every client ends by
// itself with "no such window", the dead handle's names are cleaned up by the next client that
// meets them, and a new server in the same folder serves at once.
TEST(ServerFaults, AServerKilledMidTrafficFailsItsClientsWithNoSuchWindowAndANewOneServesAtOnce) {
  PrivateRuntimeDir dir;
  auto server = std::make_unique<HeadlessServer>(dir);
  const std::string handle = server->handle();
  std::vector<std::unique_ptr<ChildProcess>> clients;
  for (const char* channel : {"1", "2"}) {
    for (const bool post : {false, true}) {
      std::vector<std::string> args{handle, "--wparam", channel, "--count", "1000000000"};
      if (post) args.push_back("--post");
      clients.push_back(std::make_unique<ChildProcess>(KETRA_SEND, args, dir.environment()));
    }
  }
  // Traffic on both channels is flowing.
  ASSERT_TRUE(server->WaitForAtLeast(1, 200, In(kBound)));
  ASSERT_TRUE(server->WaitForAtLeast(2, 200, In(kBound)));

  ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
  ASSERT_EQ(server->process().WaitForExit(In(kBound)), 128 + SIGKILL);
  for (auto& client : clients) {
    ASSERT_TRUE(client->ReadToEnd(In(kBound))) << "a client hangs on the dead server";
    EXPECT_EQ(client->WaitForExit(In(kBound)), kExitNoWindow) << client->err();
    EXPECT_NE(client->err().find("no window has handle " + handle), std::string::npos) << client->err();
  }

  const std::string sendName = dir.path() + "/" + handle;
  const Finished late = KetraSend(dir, {handle});
  EXPECT_EQ(late.exitCode, kExitNoWindow);
  EXPECT_EQ(late.err, "ketra-send: no window has handle " + handle + " in the runtime folder " + dir.path() + "\n");
  EXPECT_FALSE(std::filesystem::exists(sendName));
  EXPECT_FALSE(std::filesystem::exists(sendName + ".post"));
  EXPECT_EQ(KetraSend(dir, {"--list"}).out, "");

  server.reset();
  HeadlessServer next(dir);
  EXPECT_NE(next.handle(), handle);
  const Finished first = KetraSend(dir, {next.handle(), "--wparam", "2"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "result 0\n");
  EXPECT_TRUE(next.WaitForCounts(0, 1, In(kBound)));
}

// A sender killed in the middle of a series: the server counted every message it answered, and
// at most the one that was in flight when the sender died, never one more.
TEST(ClientFaults, ASenderKilledMidRunIsCountedForWhatWasAnsweredAndAtMostTheOneInFlight) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  ChildProcess victim(KETRA_HOSTILE_CLIENT, {dir.path(), server.handle(), "sendlog"}, {});
  ASSERT_TRUE(server.WaitForAtLeast(1, 500, In(kBound)));
  ::kill(victim.pid(), SIGKILL);
  ASSERT_TRUE(victim.ReadToEnd(In(kBound)));
  ASSERT_EQ(victim.WaitForExit(In(kBound)), 128 + SIGKILL);
  const auto answered = static_cast<std::int64_t>(victim.out().size());  // one "." per reply

  // A send on each channel after it: its line comes after every line of the victim's messages.
  EXPECT_EQ(KetraSend(dir, {server.handle(), "--wparam", "1"}).exitCode, 0);
  EXPECT_EQ(KetraSend(dir, {server.handle(), "--wparam", "2"}).exitCode, 0);
  ASSERT_TRUE(server.WaitForCount(2, 1, In(kBound)));
  const std::int64_t victimCounted = server.count(1) - 1;
  EXPECT_GE(victimCounted, answered);
  EXPECT_LE(victimCounted, answered + 1);
}

// A runtime folder open to others or belonging to another user is refused when the server
// starts, in words that say which and why, before any window exists.
TEST(StartFaults, AnUnsafeRuntimeFolderIsRefusedAtStartInWords) {
  PrivateRuntimeDir base;
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: leave it ours
    const char* words;
  };
  const Case cases[] = {
      {"open", 0777, 0, "is open to other users (mode 0777)"},
      {"group", 0750, 0, "is open to other users (mode 0750)"},
      {"others", 0700, 65534, "belongs to user id 65534"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != 0 && geteuid() != 0) {
      std::cout << "skipping the folder of another user: needs root to chown\n";
      continue;
    }
    const std::string folder = base.path() + "/" + c.name;
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(folder.c_str(), c.owner, c.owner), 0);
    }
    const Finished run = RunToEnd(KETRA_SERVER, {"--headless"}, {{"KETRA_RUNTIME_DIR", folder}}, In(kBound));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");  // no handle
    EXPECT_NE(run.err.find("ketra-server: the runtime folder " + folder + " " + c.words), std::string::npos)
        << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "something was created in a refused folder";
  }
}

}  // namespace
}  // namespace ketra::test

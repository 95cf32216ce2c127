// The runtime folder as the client programs meet it when something else holds on to it: its
// `.lock` taken by a stopped process of the user, and a window too busy to accept a connection.
// Real processes (ketra-send, ketra-test-host, ketra-monitor, flock) over a private folder.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/private_runtime_dir.h"
#include "support/test_host_process.h"
#include "sys/unique_fd.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 30s;  // generous: only a call stalled on the lock runs into it
constexpr const char* kFlock = "/usr/bin/flock";  // util-linux, on every Debian system
constexpr const char* kStaleHandle = "4000000000";

// A listening Unix socket at `path` with the given backlog (raw, as a foreign peer would make it).
UniqueFd ListenAt(const std::string& path, int backlog) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), backlog) != 0) {
    ADD_FAILURE() << "cannot listen at " << path << ": " << std::strerror(errno);
  }
  return fd;
}

// Connects without blocking; false once the listener's backlog is full (EAGAIN).
bool ConnectWithoutWaiting(const std::string& path, std::vector<UniqueFd>* keep) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  keep->push_back(std::move(fd));
  return true;
}

// A process of the user that took the folder's lock and was then stopped (SIGSTOP), as a
// program stopped in a debugger or with Ctrl-Z in the middle of a window's creation would be.
class StoppedLockHolder {
 public:
  explicit StoppedLockHolder(const PrivateRuntimeDir& dir)
      : process_(kFlock, {"--no-fork", dir.path() + "/.lock", "sh", "-c", "echo locked; exec cat"}, {}) {
    EXPECT_TRUE(process_.ReadUntil("locked", In(kBound))) << "flock did not take the lock: " << process_.err();
    EXPECT_EQ(::kill(process_.pid(), SIGSTOP), 0);
  }
  ~StoppedLockHolder() { ::kill(process_.pid(), SIGKILL); }  // the lock goes with its last holder

 private:
  ChildProcess process_;
};

Finished Send(const PrivateRuntimeDir& dir, const std::vector<std::string>& args) {
  return RunToEnd(KETRA_SEND_PATH, args, dir.environment(), In(kBound));
}

// While a stopped process holds `.lock`: listing, a send with a time-out and ketra-monitor --all
// go on without it (the clean-up of a stale name is skipped, not waited for), and creating a
// window gives up after its short bound with words. Every call here hung before.
TEST(RuntimeFolderLock, AStoppedHolderOfTheLockStallsNoCall) {
  PrivateRuntimeDir dir;
  TestHost host({}, dir.environment());
  const std::string live = host.handle();
  // A name left by a killed process: nobody listens on it, so a connect is refused.
  const std::string stale = dir.path() + "/" + kStaleHandle;
  ListenAt(stale, 1).reset();
  ASSERT_TRUE(std::filesystem::exists(stale));

  StoppedLockHolder holder(dir);

  const Finished list = Send(dir, {"--list"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, live + " " + std::to_string(host.pid()) + " ketra-test-host \"\" \"\"\n");

  const Finished send = Send(dir, {kStaleHandle, "--timeout=500"});
  EXPECT_EQ(send.exitCode, 3) << send.err;
  EXPECT_NE(send.err.find("no window has handle " + std::string(kStaleHandle)), std::string::npos) << send.err;

  const Finished create = RunToEnd(KETRA_TEST_HOST_PATH, {}, dir.environment(), In(kBound));
  EXPECT_EQ(create.exitCode, 1) << create.out;
  EXPECT_NE(create.err.find("cannot create a window: busy"), std::string::npos) << create.err;
  EXPECT_NE(create.err.find(".lock"), std::string::npos) << create.err;

  ChildProcess monitor(KETRA_MONITOR_PATH, {"--all"}, dir.environment());
  bool shown = false;
  for (const auto end = In(kBound); !shown && std::chrono::steady_clock::now() < end;) {
    ASSERT_EQ(Send(dir, {live, "--msg", "0"}).exitCode, 0);
    // Each probe gets a short look; the loop, not this wait, is what waits for the monitor.
    shown = monitor.ReadLine(In(300ms)).has_value();
  }
  EXPECT_TRUE(shown) << "ketra-monitor --all showed no message to window " << live << ": " << monitor.err();
  // The stale name's clean-up was skipped, not done under somebody else's lock.
  EXPECT_TRUE(std::filesystem::exists(stale));
}

// A window whose queue of new connections is full is alive, too busy to be asked who owns it:
// --list shows it (pid 0) at once instead of waiting for room or leaving it out.
TEST(RuntimeFolderLiveness, AWindowWithAFullBacklogIsListedAsLive) {
  PrivateRuntimeDir dir;
  const std::string handle = "3000000000";
  const std::string path = dir.path() + "/" + handle;
  const UniqueFd listener = ListenAt(path, 0);
  std::vector<UniqueFd> waiting;
  for (int i = 0; i < 1000 && ConnectWithoutWaiting(path, &waiting); ++i) {
  }
  ASSERT_FALSE(ConnectWithoutWaiting(path, &waiting)) << "the backlog never filled";

  const Finished list = Send(dir, {"--list"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, handle + " 0 ? \"\" \"\"\n");
}

}  // namespace
}  // namespace ketra::test

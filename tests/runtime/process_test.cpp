// The runtime between processes: real peers (ketra-test-host, ketra-raw-client) over the real
// sockets of a private runtime folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "runtime/channel/channel.h"
#include "runtime/post/post_bound.h"
#include "runtime/window_list.h"
#include "runtime/broadcast.h"
#include "runtime/window_messages.h"
#include "runtime/wire/frame.h"
#include "sys/unix_socket.h"
#include "support/child_process.h"
#include "support/stopped_process.h"
#include "support/test_host_process.h"
#include "window_fixture.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr rt::UINT kMsg = rt::WM_USER + 7;

std::string Folder() { return std::getenv("KETRA_RUNTIME_DIR"); }
std::string SocketOf(rt::HWND hwnd) { return Folder() + "/" + std::to_string(hwnd); }

std::string RawClient(const std::vector<std::string>& args) {
  auto run = RunToEnd(KETRA_RAW_CLIENT, args, {}, In(30s));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
  return run.out;
}

TEST(ProcessTest, SendsAndPostsReachAnotherProcessInOrder) {
  TestHost host({"--result", "77"});
  const rt::HWND h = host.hwnd(0);
  EXPECT_TRUE(rt::IsWindow(h));
  rt::LRESULT result = 0;
  ASSERT_TRUE(rt::SendMessageTimeout(h, kMsg, 5, -6, rt::SMTO_NORMAL, rt::INFINITE, &result)) << rt::GetLastError();
  EXPECT_EQ(result, 77);
  EXPECT_TRUE(host.Saw("got " + std::to_string(h) + " " + std::to_string(kMsg) + " 5 -6"));
  for (rt::WPARAM i = 0; i < 300; ++i) ASSERT_TRUE(rt::PostMessage(h, kMsg, i, 0)) << rt::GetLastError();
  for (rt::WPARAM i = 0; i < 300; ++i) {
    ASSERT_TRUE(host.Saw("got " + std::to_string(h) + " " + std::to_string(kMsg) + " " + std::to_string(i) + " 0"))
        << "post " << i << " missing or out of order";
  }
  rt::DWORD pid = 0;
  EXPECT_NE(rt::GetWindowThreadProcessId(h, &pid), 0u);
  EXPECT_EQ(pid, static_cast<rt::DWORD>(host.process().pid()));
}

// Posts never wait for a busy owner: the owning process's post service queues them, up to the quota.
TEST(ProcessTest, PostsToAStalledOwnerQueueUpToTheQuotaAndSendsTimeOut) {
  TestHost host({"--stall"});
  const rt::HWND h = host.hwnd(0);
  const auto start = std::chrono::steady_clock::now();
  rt::LRESULT result = 0;
  EXPECT_FALSE(rt::SendMessageTimeout(h, kMsg, 0, 0, rt::SMTO_NORMAL, 200, &result));
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  for (std::size_t i = 0; i < rt::kPostedQuota; ++i) ASSERT_TRUE(rt::PostMessage(h, kMsg, 0, 0)) << i;
  EXPECT_FALSE(rt::PostMessage(h, kMsg, 0, 0));
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_NOT_ENOUGH_QUOTA);
}

// Runs `call` on another thread and waits for it with a generous bound; if it does not return,
// the stopped process is resumed (which is what releases a post that waits without bound) so
// that the test fails instead of hanging.
template <class Call>
auto ReturnsWhileStopped(StoppedProcess& stopped, Call call) {
  auto done = std::async(std::launch::async, std::move(call));
  const bool returned = done.wait_for(30s) == std::future_status::ready;
  if (!returned) stopped.Resume();
  EXPECT_TRUE(returned) << "the call did not return while the owner was stopped";
  return Await(std::move(done), "the call, once the owner was resumed");
}

// Whether a host's window ran the message `wParam` of kMsg before it ran `until`, read from the
// host's lines; fails the test if `until` never comes.
bool RanBefore(TestHost& host, rt::HWND h, rt::WPARAM wParam, rt::WPARAM until) {
  const std::string prefix = "got " + std::to_string(h) + " " + std::to_string(kMsg) + " ";
  bool ran = false;
  while (const auto line = host.process().ReadLine(In(30s))) {
    if (*line == prefix + std::to_string(until) + " 0") return ran;
    if (*line == prefix + std::to_string(wParam) + " 0") ran = true;
  }
  ADD_FAILURE() << "window " << h << " never ran message " << until;
  return ran;
}

// A post to a stopped program returns at its time-out with ERROR_TIMEOUT, and that post is
// dropped: the program, once resumed, never sees it. A post with no time-out given is bound too.
TEST(ProcessTest, APostToAStoppedProcessTimesOutAndIsNeverDelivered) {
  struct Case {
    const char* what;
    rt::UINT timeoutMs;  // INFINITE: PostMessage, which takes the default bound
  };
  for (const Case& c : {Case{"300 ms", 300}, Case{"the default bound", rt::INFINITE}}) {
    SCOPED_TRACE(c.what);
    TestHost host;
    const rt::HWND h = host.hwnd(0);
    StoppedProcess stopped(host.process().pid());
    const auto start = std::chrono::steady_clock::now();
    const auto [ok, error] = ReturnsWhileStopped(stopped, [&] {
      const bool posted = c.timeoutMs == rt::INFINITE ? rt::PostMessage(h, kMsg, 1, 0)
                                                      : rt::PostMessageTimeout(h, kMsg, 1, 0, c.timeoutMs);
      return std::pair{posted, rt::GetLastError()};
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, rt::ERROR_TIMEOUT);
    // Never earlier than the time-out: a post the program might still take is not given up.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(c.timeoutMs == rt::INFINITE ? rt::kPostTimeoutMs : c.timeoutMs));
    stopped.Resume();
    // A send's round trip shows the resumed program at work; message 2, posted after, comes
    // through a new connection, read after the stale one.
    rt::LRESULT result = 0;
    ASSERT_TRUE(rt::SendMessageTimeout(h, kMsg, 3, 0, rt::SMTO_NORMAL, 30'000, &result)) << rt::GetLastError();
    ASSERT_TRUE(rt::PostMessage(h, kMsg, 2, 0)) << rt::GetLastError();
    EXPECT_FALSE(RanBefore(host, h, 1, 2)) << "the post that timed out was delivered after the program resumed";
  }
}

// Connects to `path` without waiting, keeping each connection in `pending`, until the listener's
// backlog is full (EAGAIN): the owner, stopped, accepts none of them.
void FillBacklog(const std::string& path, std::vector<sys::UniqueFd>* pending) {
  std::ifstream limit("/proc/sys/net/core/somaxconn");
  std::size_t backlog = 0;
  ASSERT_TRUE(limit >> backlog) << "cannot read the kernel's largest backlog";
  for (std::size_t i = 0; i <= backlog + 1; ++i) {
    auto fd = sys::unix_socket::Connect(path, /*nonBlocking=*/true);
    if (!fd) {
      ASSERT_EQ(fd.error().code(), EAGAIN) << "connecting to " << path << ": " << fd.error().code();
      return;
    }
    pending->push_back(std::move(*fd));
  }
  FAIL() << "the backlog of " << path << " never filled";
}

// Room for `count` more descriptors: raises the soft limit as far as the hard one allows.
bool RoomForDescriptors(rlim_t count) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count) return false;
  limit.rlim_cur = count;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A send, a post or a connection opened with a time-out to a window whose process accepts no
// connection (stopped, the backlog of the window's socket full) fails with ERROR_TIMEOUT at its
// bound instead of waiting in connect() until the process runs again; nothing reaches the window.
TEST(ProcessTest, ASendPostOrOpenToAStoppedProcessWithAFullBacklogTimesOutInItsConnect) {
  if (!RoomForDescriptors(16384)) GTEST_SKIP() << "the hard limit on descriptors is below a full backlog's";
  enum class Call { kSend, kPost, kOpen };
  struct Case {
    const char* what;
    const char* socketSuffix;  // the socket the call connects to
    Call call;
  };
  for (const Case& c : {Case{"send", "", Call::kSend}, Case{"post", ".post", Call::kPost},
                        Case{"open a connection", "", Call::kOpen}}) {
    SCOPED_TRACE(c.what);
    TestHost host;
    const rt::HWND h = host.hwnd(0);
    StoppedProcess stopped(host.process().pid());
    std::vector<sys::UniqueFd> pending;
    ASSERT_NO_FATAL_FAILURE(FillBacklog(SocketOf(h) + c.socketSuffix, &pending));
    const auto [ok, error] = ReturnsWhileStopped(stopped, [&] {
      rt::LRESULT result = 0;
      switch (c.call) {
        case Call::kSend: {
          const bool sent = rt::SendMessageTimeout(h, kMsg, 1, 0, rt::SMTO_NORMAL, 300, &result);
          return std::pair{sent, rt::GetLastError()};
        }
        case Call::kPost: {
          const bool posted = rt::PostMessageTimeout(h, kMsg, 1, 0, 300);
          return std::pair{posted, rt::GetLastError()};
        }
        case Call::kOpen:
          break;
      }
      rt::DWORD openError = rt::ERROR_SUCCESS;
      const bool opened = rt::Channel::Open(h, 300, &openError) != nullptr;
      return std::pair{opened, openError};
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, rt::ERROR_TIMEOUT);
    pending.clear();
    stopped.Resume();
    rt::LRESULT result = 0;
    ASSERT_TRUE(rt::SendMessageTimeout(h, kMsg, 2, 0, rt::SMTO_NORMAL, 30'000, &result)) << rt::GetLastError();
    EXPECT_FALSE(RanBefore(host, h, 1, 2)) << "the message that timed out reached the window";
  }
}

// One stopped program costs a broadcast post only that program's own bound; the others get it.
TEST(ProcessTest, ABroadcastPostReportsAStoppedWindowAndReachesTheOthers) {
  TestHost running({"--windows", "2"});
  TestHost halted;
  const rt::HWND stoppedWindow = halted.hwnd(0);
  StoppedProcess stopped(halted.process().pid());
  rt::DWORD error = rt::ERROR_SUCCESS;
  const auto outcomes = ReturnsWhileStopped(
      stopped, [&error] { return rt::BroadcastMessage(kMsg, 4, 0, true, 300, rt::SMTO_NORMAL, &error); });
  EXPECT_EQ(error, rt::ERROR_SUCCESS);
  ASSERT_EQ(outcomes.size(), 3u);
  for (const auto& o : outcomes) {
    SCOPED_TRACE(o.hwnd);
    if (o.hwnd == stoppedWindow) {
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.error, rt::ERROR_TIMEOUT);
    } else {
      EXPECT_TRUE(o.ok) << rt::ErrorText(o.error);
    }
  }
  // The broadcast goes in handle order, and both windows share one thread.
  std::vector<rt::HWND> others = running.hwnds();
  std::sort(others.begin(), others.end());
  for (const rt::HWND h : others) {
    EXPECT_TRUE(running.Saw("got " + std::to_string(h) + " " + std::to_string(kMsg) + " 4 0")) << h;
  }
  stopped.Resume();
  rt::LRESULT result = 0;
  ASSERT_TRUE(rt::SendMessageTimeout(stoppedWindow, kMsg, 3, 0, rt::SMTO_NORMAL, 30'000, &result));
  ASSERT_TRUE(rt::PostMessage(stoppedWindow, kMsg, 2, 0)) << rt::GetLastError();
  EXPECT_FALSE(RanBefore(halted, stoppedWindow, 4, 2)) << "the broadcast post that timed out was delivered later";
}

// The owner's side of a post's deadline, byte for byte: a post read after its deadline is refused
// with 1460 and never queued; one with no deadline (older clients) or a later one is queued.
TEST(ProcessTest, TheOwnerDropsAPostReadAfterItsDeadline) {
  std::mutex mu;
  std::condition_variable arrived;
  std::vector<rt::WPARAM> received;  // guarded by mu
  WindowThread owner([&](rt::HWND, rt::UINT m, rt::WPARAM w, rt::LPARAM) {
    if (m == rt::WM_USER) {
      std::lock_guard lock(mu);
      received.push_back(w);
      arrived.notify_all();
    }
    return 0;
  });
  const std::string path = SocketOf(owner.hwnd()) + ".post";
  const std::string hwnd = std::to_string(owner.hwnd());
  struct Case {
    const char* deadline;
    const char* reply;
  };
  const Case cases[] = {{"none", "reply 0 0"}, {"passed", "reply 1460 0"}, {"later", "reply 0 0"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].deadline);
    EXPECT_EQ(RawClient({path, "post", hwnd, std::to_string(i), cases[i].deadline}), cases[i].reply);
  }
  // Posts are taken in order: one more marks the end of those above.
  ASSERT_TRUE(rt::PostMessage(owner.hwnd(), rt::WM_USER, 99, 0));
  std::unique_lock lock(mu);
  ASSERT_TRUE(arrived.wait_for(lock, 30s, [&] { return !received.empty() && received.back() == 99; }))
      << "the window never got the last post";
  EXPECT_EQ(received, (std::vector<rt::WPARAM>{0, 2, 99}));
}

TEST(ProcessTest, AKilledProcessesWindowsAreDeadAtOnceAndTheirNamesCleanedUp) {
  TestHost host({"--windows", "2"});
  ASSERT_EQ(host.handles().size(), 2u);
  ::kill(host.process().pid(), SIGKILL);
  ASSERT_TRUE(host.process().WaitForExit(In(30s)));
  for (const rt::HWND h : host.hwnds()) {
    EXPECT_EQ(rt::SendMessage(h, kMsg, 0, 0), 0);
    EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(rt::PostMessage(h, kMsg, 0, 0));
    EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(rt::IsWindow(h));
  }
  std::vector<rt::WindowInfo> left;
  rt::DWORD error = rt::ERROR_SUCCESS;
  ASSERT_TRUE(rt::ListWindows(&left, &error)) << rt::ErrorText(error);
  for (const auto& w : left) EXPECT_TRUE(w.hwnd != host.hwnd(0) && w.hwnd != host.hwnd(1));
  for (const rt::HWND h : host.hwnds()) {
    EXPECT_FALSE(std::filesystem::exists(SocketOf(h)));
    EXPECT_FALSE(std::filesystem::exists(SocketOf(h) + ".post"));
  }
}

TEST(ProcessTest, ABroadcastReachesEveryWindowInEveryProcess) {
  TestHost first;
  TestHost second({"--windows", "2", "--threads", "2"});
  std::atomic<int> ownReceived{0};
  WindowThread own([&](rt::HWND, rt::UINT m, rt::WPARAM, rt::LPARAM) {
    if (m == rt::WM_QUERYENDSESSION) ++ownReceived;
    return 0;
  });
  rt::DWORD error = rt::ERROR_SUCCESS;
  const auto outcomes = rt::BroadcastMessage(rt::WM_QUERYENDSESSION, 0, 0, false, 5000, rt::SMTO_NORMAL, &error);
  ASSERT_EQ(error, rt::ERROR_SUCCESS) << rt::ErrorText(error);
  std::vector<rt::HWND> expected = {first.hwnd(0), second.hwnd(0), second.hwnd(1), own.hwnd()};
  std::sort(expected.begin(), expected.end());
  std::vector<rt::HWND> reached;
  for (const auto& o : outcomes) {
    EXPECT_TRUE(o.ok) << o.hwnd << ": " << rt::ErrorText(o.error);
    EXPECT_EQ(o.result, 0);
    reached.push_back(o.hwnd);
  }
  EXPECT_EQ(reached, expected);
  EXPECT_EQ(ownReceived.load(), 1);
  const std::string q = " " + std::to_string(rt::WM_QUERYENDSESSION) + " 0 0";
  EXPECT_TRUE(first.Saw("got " + std::to_string(first.hwnd(0)) + q));
  // Two windows of the second host: each reports once, in either order.
  int seen = 0;
  while (seen < 2) {
    auto line = second.process().ReadLine(In(30s));
    ASSERT_TRUE(line);
    if (line->find(q) != std::string::npos) ++seen;
  }
  std::vector<rt::WindowInfo> listed;
  ASSERT_TRUE(rt::ListWindows(&listed, &error)) << rt::ErrorText(error);
  std::vector<rt::HWND> listedHandles;
  for (const auto& w : listed) listedHandles.push_back(w.hwnd);
  EXPECT_EQ(listedHandles, expected);
  for (const auto& w : listed) {
    if (w.hwnd == first.hwnd(0)) {
      EXPECT_EQ(w.processId, static_cast<rt::DWORD>(first.process().pid()));
      EXPECT_EQ(w.program, "ketra-test-host");
    }
  }
}

// Sends made from inside procedures that answer sends from the other process, back and forth:
// every level needs a connection of its own, because an owner runs one request of a connection
// at a time and the outer level's request is still running there. The peer does the same as
// `own` (ketra-test-host --nest). Twice, so that the second chain finds connections the first
// one left behind.
TEST(ProcessTest, NestedSendsBetweenTwoProcessesGoFiftyLevelsDeep) {
  constexpr rt::UINT kNest = rt::WM_USER + 40;
  constexpr rt::UINT kLevelTimeoutMs = 30000;  // only a deadlock reaches it
  TestHost host({"--nest", std::to_string(kNest)});
  const rt::HWND peer = host.hwnd(0);
  std::atomic<rt::DWORD> ownFailure{rt::ERROR_SUCCESS};
  WindowThread own([&](rt::HWND self, rt::UINT m, rt::WPARAM w, rt::LPARAM l) -> rt::LRESULT {
    if (m != kNest) return 0;
    if (w == 0) return 1;
    rt::LRESULT inner = 0;
    if (!rt::SendMessageTimeout(static_cast<rt::HWND>(l), m, w - 1, static_cast<rt::LPARAM>(self), rt::SMTO_NORMAL,
                                kLevelTimeoutMs, &inner)) {
      ownFailure = rt::GetLastError();
      return 0;
    }
    return inner + 1;
  });
  constexpr rt::WPARAM kDepth = 50;
  for (int chain = 0; chain < 2; ++chain) {
    SCOPED_TRACE("chain " + std::to_string(chain));
    rt::LRESULT result = 0;
    ASSERT_TRUE(rt::SendMessageTimeout(peer, kNest, kDepth, static_cast<rt::LPARAM>(own.hwnd()), rt::SMTO_NORMAL,
                                       2 * kLevelTimeoutMs, &result))
        << rt::ErrorText(rt::GetLastError());
    EXPECT_EQ(result, static_cast<rt::LRESULT>(kDepth + 1)) << "a level failed on the way";
    EXPECT_EQ(ownFailure.load(), rt::ERROR_SUCCESS) << rt::ErrorText(ownFailure.load());
  }
}

// Garbled, short, silent, non-reading and killed clients cost the owner nothing but their own
// connection: a well-behaved client is answered afterwards.
TEST(ProcessTest, HostileClientsLeaveTheOwnerServingOthers) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  WindowThread owner([&, released](rt::HWND, rt::UINT m, rt::WPARAM w, rt::LPARAM) {
    if (m == rt::WM_USER && w == 2) {  // the message whose sender gets killed while it runs
      entered.set_value();
      released.wait();
    }
    return 9;
  });
  const std::string path = SocketOf(owner.hwnd());
  const std::string hwnd = std::to_string(owner.hwnd());

  EXPECT_EQ(RawClient({path, "garbage"}), "closed");
  EXPECT_EQ(RawClient({path, "short"}), "closed");
  ChildProcess silent(KETRA_RAW_CLIENT, {path, "silent"}, {});
  ASSERT_EQ(silent.ReadLine(In(30s)).value_or(""), "connected");
  ChildProcess noread(KETRA_RAW_CLIENT, {path, "noread", hwnd}, {});
  ASSERT_EQ(noread.ReadLine(In(30s)).value_or(""), "sent");
  EXPECT_EQ(RawClient({path, "send", hwnd}), "reply 0 9");
  EXPECT_EQ(RawClient({path, "send", "12345"}), "reply 1400 0");  // a frame for another window

  // A sender killed while its message runs: the owner's reply hits a closed socket, quietly.
  ChildProcess victim(KETRA_RAW_CLIENT, {path, "send", hwnd, "2"}, {});
  ASSERT_EQ(entered.get_future().wait_for(30s), std::future_status::ready);
  ::kill(victim.pid(), SIGKILL);
  ASSERT_TRUE(victim.WaitForExit(In(30s)));
  release.set_value();
  EXPECT_EQ(RawClient({path, "send", hwnd}), "reply 0 9");

  silent.CloseStdin();
  noread.CloseStdin();
  EXPECT_TRUE(silent.WaitForExit(In(30s)));
  EXPECT_TRUE(noread.WaitForExit(In(30s)));
}

// Data messages on the wire: the payload reaches the procedure whole; one announcing more than
// the limit is answered in words and its connection closed, never read; a peer that stops half-way
// through its payload holds up nobody else.
TEST(ProcessTest, DataMessagesArriveWholeAndBadPayloadsCostOnlyTheirOwnConnection) {
  WindowThread owner([](rt::HWND, rt::UINT m, rt::WPARAM, rt::LPARAM l) -> rt::LRESULT {
    if (m != rt::WM_COPYDATA) return 9;
    const auto* data = reinterpret_cast<const rt::COPYDATA*>(l);
    const std::string bytes(static_cast<const char*>(data->data), data->dataSize);
    return bytes == "hello" ? static_cast<rt::LRESULT>(data->tag + data->dataSize) : -1;
  });
  const std::string path = SocketOf(owner.hwnd());
  const std::string hwnd = std::to_string(owner.hwnd());

  EXPECT_EQ(RawClient({path, "data", hwnd, "7", "hello"}), "reply 0 12");
  const std::string tooLarge = std::to_string(rt::kDataLimit + 1);
  EXPECT_EQ(RawClient({path, "dataannounce", hwnd, tooLarge}),
            "reply " + std::to_string(rt::ERROR_DATA_TOO_LARGE) + " 0\nthen closed");
  EXPECT_EQ(RawClient({path, "dataannounce", hwnd, "4294967295"}),
            "reply " + std::to_string(rt::ERROR_DATA_TOO_LARGE) + " 0\nthen closed");

  ChildProcess stalled(KETRA_RAW_CLIENT, {path, "datastall", hwnd, std::to_string(1 << 20)}, {});
  ASSERT_EQ(stalled.ReadLine(In(30s)).value_or(""), "sent");
  EXPECT_EQ(RawClient({path, "send", hwnd}), "reply 0 9");
  EXPECT_EQ(RawClient({path, "data", hwnd, "1", "hello"}), "reply 0 6");
  stalled.CloseStdin();
  EXPECT_TRUE(stalled.WaitForExit(In(30s)));
  EXPECT_EQ(RawClient({path, "send", hwnd}), "reply 0 9");
}

// A raw client of either wire version is served in its own version: version 2 carries wParam,
// lParam and the result whole, version 1 their low 32 bits, as before version 2 existed.
TEST(ProcessTest, BothWireVersionsAreServedEachAtItsWidth) {
  WindowThread owner([](rt::HWND, rt::UINT m, rt::WPARAM w, rt::LPARAM l) {
    return m == rt::WM_USER ? static_cast<rt::LRESULT>(w ^ static_cast<rt::WPARAM>(l)) : rt::LRESULT{0};
  });
  const std::string path = SocketOf(owner.hwnd());
  const std::string hwnd = std::to_string(owner.hwnd());
  // 0x0123456789ABCDEF ^ 0xFFFFFFFFFFFFFFFE, whole; and of the low halves, cut to 32 bits.
  EXPECT_EQ(RawClient({path, "sendv", "2", hwnd, "0x0123456789ABCDEF", "-2"}), "reply 0 -81985529216486895 v2");
  EXPECT_EQ(RawClient({path, "sendv", "1", hwnd, "0x0123456789ABCDEF", "-2"}), "reply 0 1985229329 v1");
}

// Reads exactly `n` bytes, each wait for them bounded.
std::vector<std::uint8_t> ReadExactly(int fd, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t have = 0; have < n;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kGenerous.count())) != 1) break;
    const ssize_t got = ::recv(fd, bytes.data() + have, n - have, 0);
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
    if (have == n) return bytes;
  }
  return {};
}

// A monitor gets records of its WATCH's version: a WATCH of version 1 the 64-byte records with the
// low 32 bits, one of version 2 the 96-byte records with every bit.
TEST(ProcessTest, AMonitorGetsRecordsOfItsWatchsVersion) {
  WindowThread owner([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM l) { return l; });
  for (const std::uint8_t version : {rt::wire::kVersion1, rt::wire::kVersion2}) {
    SCOPED_TRACE(static_cast<int>(version));
    auto monitor = sys::unix_socket::Connect(SocketOf(owner.hwnd()) + ".post");
    ASSERT_TRUE(monitor) << monitor.error().Text();
    rt::wire::Request watch;
    watch.kind = rt::wire::Kind::Watch;
    watch.seq = 1;
    watch.hwnd = owner.hwnd();
    watch.version = version;
    const auto bytes = rt::wire::Encode(watch);
    ASSERT_EQ(::send(monitor->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    const auto replyBytes = ReadExactly(monitor->get(), rt::wire::kReplySize);
    ASSERT_FALSE(replyBytes.empty()) << "no answer to the WATCH";
    const auto reply = rt::wire::DecodeReply(replyBytes.data());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->version, version);
    ASSERT_EQ(reply->status, rt::ERROR_SUCCESS);

    constexpr rt::WPARAM kWide = 0xFEDCBA9876543210u;
    constexpr rt::LPARAM kNegative = -0x123456789AB;
    EXPECT_EQ(rt::SendMessage(owner.hwnd(), kMsg, kWide, kNegative), kNegative);
    const auto recordBytes = ReadExactly(monitor->get(), rt::wire::RecordSize(version));
    ASSERT_FALSE(recordBytes.empty()) << "no record of the send";
    const auto record = rt::wire::DecodeRecord(recordBytes.data());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, version);
    EXPECT_EQ(record->msg, kMsg);
    const bool v1 = version == rt::wire::kVersion1;
    EXPECT_EQ(record->wParam, v1 ? kWide & 0xFFFFFFFFu : kWide);
    EXPECT_EQ(record->lParam, v1 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(kNegative)) : kNegative);
    EXPECT_EQ(record->result, record->lParam);
  }
}

TEST(ProcessTest, AnotherUserIsRefusedEvenWhenItCanReachTheSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user (uid 65534)";
  WindowThread owner([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 9; });
  const std::string path = SocketOf(owner.hwnd());
  // Open the folder for traversal only for this test: the peer check is what must refuse.
  ASSERT_EQ(::chmod(Folder().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
  auto run = RunToEnd("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", KETRA_RAW_CLIENT, path,
                                           "send", std::to_string(owner.hwnd())},
                      {}, In(30s));
  ::chmod(Folder().c_str(), 0700);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "closed\n");
  EXPECT_EQ(RawClient({path, "send", std::to_string(owner.hwnd())}), "reply 0 9");
}

}  // namespace
}  // namespace ketra::test

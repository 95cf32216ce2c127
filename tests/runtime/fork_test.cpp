// fork() without exec, across real processes: the child starts with none of its parent's
// windows, queues, connections or post service, and its own calls work; the parent goes on
// unaffected; and a killed parent whose child lives is seen as gone.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/channel/channel.h"
#include "runtime/transport/handle_space.h"
#include "runtime/base/types.h"
#include "runtime/window_messages.h"
#include "support/child_process.h"
#include "support/private_runtime_dir.h"
#include "support/test_host_process.h"
#include "window_fixture.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr rt::UINT kMsg = rt::WM_USER + 3;
constexpr rt::UINT kBoundMs = 20'000;  // generous: only a hang reaches it
constexpr rt::LRESULT kHostResult = 7;

// Skips under ThreadSanitizer, which cannot follow a child that makes threads after a fork of a
// threaded process.
#if defined(__SANITIZE_THREAD__)
#define KETRA_SKIP_UNDER_TSAN() GTEST_SKIP() << "ThreadSanitizer does not follow fork() children"
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KETRA_SKIP_UNDER_TSAN() GTEST_SKIP() << "ThreadSanitizer does not follow fork() children"
#endif
#endif
#ifndef KETRA_SKIP_UNDER_TSAN
#define KETRA_SKIP_UNDER_TSAN() (void)0
#endif

struct Pipe {
  UniqueFd read, write;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) read.reset(fds[0]), write.reset(fds[1]);
  }
};

// Reads exactly `size` bytes, waiting at most the bound; false at end of file or the bound.
bool ReadAll(int fd, void* data, std::size_t size) {
  auto* out = static_cast<char*>(data);
  const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bound - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = ::read(fd, out, size);
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

template <class T>
void WriteAll(int fd, const T& value) {
  (void)!::write(fd, &value, sizeof value);
}

// A process forked by the test, killed and reaped at the end of the scope if the test did not
// wait for it (a failing test leaves nothing behind).
class Forked {
 public:
  explicit Forked(pid_t pid) : pid_(pid) {}
  ~Forked() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Forked(const Forked&) = delete;
  Forked& operator=(const Forked&) = delete;

  // The exit code (128 + signal), waited for (bounded) on a pidfd; -1 if it did not end in time
  // (it is then killed). For a process that is not ours to reap, 0 once it has ended.
  int Wait() {
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    pollfd p{pidfd.get(), POLLIN, 0};
    const bool ended = pidfd && ::poll(&p, 1, kBoundMs) == 1;
    if (!ended) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_;
};

// The child's window: answers kSent with wparam + 100 and counts what it got.
constexpr rt::UINT kPosted = kMsg + 1;
constexpr rt::UINT kSent = kMsg + 2;
int child_posts = 0;
int child_sends = 0;
rt::LRESULT ChildProc(rt::HWND hwnd, rt::UINT msg, rt::WPARAM w, rt::LPARAM l) {
  if (msg == kPosted) ++child_posts;
  if (msg == kSent) ++child_sends;
  return msg == kSent ? static_cast<rt::LRESULT>(w + 100) : rt::DefWindowProc(hwnd, msg, w, l);
}

// What the child checks on its side; each failure is one bit of its exit code.
enum ChildFailure { kSendToParent = 1, kSendToHost = 2, kCreate = 4, kNotServed = 8 };

[[noreturn]] void RunChild(rt::HWND parentWindow, rt::HWND hostWindow, int up) {
  int failures = 0;
  rt::LRESULT r = 0;
  if (!rt::SendMessageTimeout(parentWindow, kMsg, 21, 0, rt::SMTO_NORMAL, kBoundMs, &r) || r != 42) {
    std::fprintf(stderr, "child: send to the parent's window: result %lld, error %u\n", static_cast<long long>(r),
                 rt::GetLastError());
    failures |= kSendToParent;
  }
  if (!rt::SendMessageTimeout(hostWindow, kMsg, 0, 0, rt::SMTO_NORMAL, kBoundMs, &r) || r != kHostResult) {
    std::fprintf(stderr, "child: send to the other process's window: result %lld, error %u\n", static_cast<long long>(r), rt::GetLastError());
    failures |= kSendToHost;
  }
  const rt::HWND own = rt::CreateHiddenWindow(&ChildProc);
  if (own == 0) failures |= kCreate;
  WriteAll(up, own);
  // Serves the parent's post and send; the wait for each is bounded.
  while (own != 0 && (child_posts == 0 || child_sends == 0)) {
    rt::MSG m;
    while (rt::PeekMessage(&m, 0, 0, 0, rt::PM_REMOVE)) rt::DispatchMessage(&m);
    if (child_posts > 0 && child_sends > 0) break;
    if (!rt::WaitMessageTimeout(kBoundMs)) {
      failures |= kNotServed;
      break;
    }
  }
  // A normal exit: thread-local and static destructors run, and must not touch the parent's
  // windows.
  std::exit(failures);
}

TEST(Fork, TheChildStartsCleanAndTheParentIsUnaffected) {
  KETRA_SKIP_UNDER_TSAN();
  const TestHost host({"--result", std::to_string(kHostResult)});
  const rt::HWND hostWindow = host.hwnd();
  WindowThread parentWindow([](rt::HWND, rt::UINT msg, rt::WPARAM w, rt::LPARAM) {
    return msg == kMsg ? static_cast<rt::LRESULT>(w * 2) : 0;
  });
  // A window of the forking thread itself, and a cached connection of that thread to the host.
  const rt::HWND mainWindow = rt::CreateHiddenWindow([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) -> rt::LRESULT { return 0; });
  ASSERT_NE(mainWindow, 0u);
  rt::LRESULT r = 0;
  ASSERT_TRUE(rt::SendMessageTimeout(hostWindow, kMsg, 0, 0, rt::SMTO_NORMAL, kBoundMs, &r)) << rt::GetLastError();

  Pipe up;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    up.read.reset();
    RunChild(parentWindow.hwnd(), hostWindow, up.write.get());
  }
  Forked child(pid);
  up.write.reset();
  rt::HWND childWindow = 0;
  ASSERT_TRUE(ReadAll(up.read.get(), &childWindow, sizeof childWindow)) << "the child never reported its window";
  ASSERT_NE(childWindow, 0u);
  EXPECT_NE(childWindow, mainWindow);
  // The child's window, served by the child's own post service and its own thread.
  rt::DWORD error = 0;
  auto channel = rt::Channel::Open(childWindow, 30'000, &error);
  ASSERT_TRUE(channel) << error;
  EXPECT_TRUE(channel->Post(kPosted, 1, 0, kBoundMs, &error)) << "post to the child's window: " << error;
  EXPECT_TRUE(rt::SendMessageTimeout(childWindow, kSent, 5, 0, rt::SMTO_NORMAL, kBoundMs, &r)) << rt::GetLastError();
  EXPECT_EQ(r, 105);
  const int failures = child.Wait();
  EXPECT_EQ(failures, 0) << "the child's failures (bits, or a sanitizer's exit code): 1 send to the parent's window, 2 send to another "
                            "process, 4 creating its window, 8 serving it, -1 it hung";

  // The parent goes on: its windows are still reachable by name and answer, its connection works.
  EXPECT_TRUE(rt::SendMessageTimeout(parentWindow.hwnd(), kMsg, 4, 0, rt::SMTO_NORMAL, kBoundMs, &r));
  EXPECT_EQ(r, 8);
  EXPECT_TRUE(rt::SendMessageTimeout(hostWindow, kMsg, 0, 0, rt::SMTO_NORMAL, kBoundMs, &r)) << rt::GetLastError();
  EXPECT_EQ(r, kHostResult);
  for (const rt::HWND mine : {parentWindow.hwnd(), mainWindow}) {
    EXPECT_TRUE(rt::handles::Connect(mine, rt::handles::Port::Send, sys::Deadline::Never(), &error)) << mine << " lost its name: " << error;
  }
  EXPECT_TRUE(rt::DestroyWindow(mainWindow));
}

TEST(Fork, AKilledParentWhoseChildLivesIsSeenAsGone) {
  KETRA_SKIP_UNDER_TSAN();
  Pipe up, hold, started;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    up.read.reset();
    hold.write.reset();
    started.read.reset();
    const rt::HWND hwnd = rt::CreateHiddenWindow([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) -> rt::LRESULT { return 0; });
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // fork() has returned here, so the child's handlers have let go of the parent's sockets.
      WriteAll(started.write.get(), grandchild);
      char c;
      (void)!::read(hold.read.get(), &c, 1);  // lives until the test lets go
      ::_exit(0);
    }
    WriteAll(up.write.get(), hwnd);
    WriteAll(up.write.get(), grandchild);
    for (;;) ::pause();  // until killed
  }
  Forked parent(pid);
  up.write.reset();
  hold.read.reset();
  started.write.reset();
  rt::HWND hwnd = 0;
  pid_t grandchild = -1;
  ASSERT_TRUE(ReadAll(up.read.get(), &hwnd, sizeof hwnd) && ReadAll(up.read.get(), &grandchild, sizeof grandchild))
      << "the forked parent never reported";
  pid_t zero = -1;  // the forked child writes the 0 that fork() returned to it
  ASSERT_TRUE(ReadAll(started.read.get(), &zero, sizeof zero)) << "the forked child never started";
  EXPECT_NE(hwnd, 0u);
  EXPECT_TRUE(rt::IsWindow(hwnd));
  ::kill(pid, SIGKILL);
  EXPECT_EQ(parent.Wait(), 128 + SIGKILL);
  const bool gone = !rt::IsWindow(hwnd);
  EXPECT_TRUE(gone) << "the child's copies of the parent's sockets keep a dead window alive";
  if (gone) {  // else a post would wait for an acknowledgement that never comes
    EXPECT_FALSE(rt::PostMessage(hwnd, kMsg, 0, 0));
    EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_WINDOW_HANDLE);
  }
  hold.write.reset();  // lets the forked child end
  EXPECT_NE(Forked(grandchild).Wait(), -1) << "the forked child did not end";
}

}  // namespace
}  // namespace ketra::test

// The per-thread state of the parent's threads (their queues, found through each thread's own
// pointer) and the C library's records of their thread-locals are copied into a child without
// those threads: nothing there points to them any more, so they look leaked at the child's exit,
// though they are the parent's and the child must never free them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:__cxa_thread_atexit_impl\nleak:thread_end_state.h\n";
}

// A private runtime folder for the whole program, in main's frame: children leaving with exit()
// never unwind to it, and only this process would remove it anyway.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

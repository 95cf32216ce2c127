// ketra-test-host: a peer for the cross-process tests of the runtime and of ketra-send.
//
// It creates --windows N hidden windows, spread round-robin over --threads T threads (the main
// thread is the first), prints "handle H" for each and then "ready", and pumps every thread's
// queue. The window procedure prints "got H MSG WPARAM LPARAM" (decimal) for every message it
// runs and returns --result R; WM_CLOSE goes to DefWindowProc, which destroys the window.
// A thread ends once it owns no window; the program ends when all have ended or when its stdin
// reaches end of file (the test that started it is done). --stall creates the windows but never
// pumps, so that senders can be seen timing out. --nest MSG makes MSG a nested send: with
// WPARAM n > 0 the procedure sends MSG with n - 1 back to the window LPARAM names (its own handle
// as LPARAM) and returns that result plus one, or 0 if the send failed; with n = 0 it returns 1.
// --class and --title name every window; --retitle MSG makes MSG set the window's title to
// "<title> WPARAM" and return 1 (0 if that failed).
// --hung-ms MS lowers the time after which a thread that stops pumping counts as hung (0: at once),
// for the tests of SMTO_ABORTIFHUNG.
// A data message (WM_COPYDATA) also prints "data H tag TAG bytes SIZE hash FNV1A64" (decimal).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/queue/hung_watch.h"
#include "runtime/withdraw_windows.h"
#include "runtime/window_messages.h"
#include "runtime/window_text.h"
#include "sys/unique_fd.h"

namespace {

namespace rt = ketra::rt;

// Written once by main before any window exists; read by every window procedure.
rt::LRESULT gResult = 0;
rt::UINT gNestMsg = 0;  // likewise
rt::UINT gRetitleMsg = 0;        // likewise
ketra::rt::names::WindowName gName;  // likewise
// How long each nested send may wait: far beyond a healthy chain, short of hanging a failing test.
constexpr rt::UINT kNestTimeoutMs = 30000;
// Set by the stdin watcher at end of file; read by the pumps between messages. Needed beside the
// WM_QUIT it also posts because a post to a full queue is refused, and a full queue means the
// pump is busy and will look at this flag after its next message.
std::atomic<bool> gEnding{false};
// Windows still alive on the calling thread; only that thread's procedure and pump touch it.
thread_local int tWindowsLeft = 0;

std::mutex gOutputMutex;

// One whole line per call, flushed at once: the tests read the lines as events.
void PrintLine(const char* format, ...) {
  std::lock_guard lock(gOutputMutex);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  std::fflush(stdout);
}

rt::LRESULT HostProc(rt::HWND hwnd, rt::UINT msg, rt::WPARAM wParam, rt::LPARAM lParam) {
  PrintLine("got %u %u %u %d", hwnd, msg, wParam, lParam);
  if (msg == rt::WM_COPYDATA) {
    const auto* data = reinterpret_cast<const rt::COPYDATA*>(lParam);
    std::uint64_t hash = 14695981039346656037u;
    const auto* bytes = static_cast<const std::uint8_t*>(data->data);
    for (std::uint64_t i = 0; i < data->dataSize; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
    PrintLine("data %u tag %llu bytes %llu hash %llu", hwnd, static_cast<unsigned long long>(data->tag),
              static_cast<unsigned long long>(data->dataSize), static_cast<unsigned long long>(hash));
  }
  if (gNestMsg != 0 && msg == gNestMsg) {
    if (wParam == 0) return 1;
    rt::LRESULT inner = 0;
    if (!rt::SendMessageTimeout(static_cast<rt::HWND>(lParam), msg, wParam - 1, static_cast<rt::LPARAM>(hwnd),
                                rt::SMTO_NORMAL, kNestTimeoutMs, &inner)) {
      return 0;
    }
    return inner + 1;
  }
  if (gRetitleMsg != 0 && msg == gRetitleMsg) {
    return rt::SetWindowText(hwnd, gName.title + " " + std::to_string(wParam)) ? 1 : 0;
  }
  if (msg == rt::WM_CLOSE) return rt::DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == rt::WM_NCDESTROY) --tWindowsLeft;
  return gResult;
}

void Pump() {
  rt::MSG msg;
  while (tWindowsLeft > 0 && !gEnding.load()) {
    while (rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) {
      if (msg.message == rt::WM_QUIT) return;
      rt::TranslateMessage(&msg);
      rt::DispatchMessage(&msg);
      if (tWindowsLeft == 0 || gEnding.load()) return;
    }
    // The peek above may have run a sent WM_CLOSE, so look again before blocking.
    if (tWindowsLeft == 0 || gEnding.load()) return;
    rt::WaitMessage();
  }
}

// One window-owning thread's share of the windows, filled in by that thread before `created`.
struct Share {
  std::vector<rt::HWND> windows;
  rt::DWORD threadId = 0;
  rt::DWORD error = rt::ERROR_SUCCESS;
};

struct Plan {
  int windows = 1;
  int threads = 1;
  bool stall = false;
};

// Runs first on every window-owning thread, the main one included.
void CreateWindows(Share& share, int count) {
  share.threadId = rt::GetCurrentThreadId();
  for (int i = 0; i < count; ++i) {
    const rt::HWND hwnd = rt::CreateHiddenWindow(&HostProc, gName);
    if (hwnd == 0) {
      share.error = rt::GetLastError();
      return;
    }
    share.windows.push_back(hwnd);
    ++tWindowsLeft;
  }
}

// Then, once all are created and announced: pump (or stall) until the end.
void Serve(const Share& share, bool stall, std::latch& stallEnd) {
  if (stall) {
    stallEnd.wait();
  } else {
    Pump();
  }
  for (rt::HWND h : share.windows) {
    if (rt::IsWindow(h)) rt::DestroyWindow(h);
  }
}

// Waits for end of file on stdin, or for `stopFd` to become readable (the windows are all gone).
void WatchStdin(int stopFd, std::latch& stallEnd, const std::vector<Share>& shares) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
  char buffer[256];
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents != 0) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;  // input is ignored; only its end counts
      break;
    }
  }
  gEnding.store(true);
  stallEnd.count_down();
  for (const Share& s : shares) rt::PostThreadMessage(s.threadId, rt::WM_QUIT, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"Test peer: hidden windows that print every message they get."};
  Plan plan;
  app.add_option("--windows", plan.windows, "number of windows (default 1)")->check(CLI::Range(1, 10000));
  app.add_option("--threads", plan.threads, "threads the windows are spread over (default 1)")
      ->check(CLI::Range(1, 64));
  app.add_option("--result", gResult, "what the window procedure returns (default 0)");
  app.add_flag("--stall", plan.stall, "never pump: senders time out");
  app.add_option("--nest", gNestMsg, "a message the procedure answers by sending it back, one level less");
  app.add_option("--class", gName.className, "every window's class name (default: empty)");
  app.add_option("--title", gName.title, "every window's title (default: empty)");
  app.add_option("--retitle", gRetitleMsg, "a message the procedure answers by setting the title to TITLE WPARAM");
  std::uint32_t hungMs = ketra::rt::HungThresholdMs();
  app.add_option("--hung-ms", hungMs, "how long a thread may stop pumping before it counts as hung");
  CLI11_PARSE(app, argc, argv);
  ketra::rt::SetHungThresholdMs(hungMs);
  if (plan.threads > plan.windows) {
    std::fprintf(stderr, "ketra-test-host: --threads cannot exceed --windows\n");
    return 2;
  }

  int stopPipe[2];
  if (pipe2(stopPipe, O_CLOEXEC) != 0) {
    std::perror("ketra-test-host: pipe2");
    return 1;
  }
  const ketra::sys::UniqueFd stopRead(stopPipe[0]), stopWrite(stopPipe[1]);

  const auto threads = static_cast<std::size_t>(plan.threads);
  const auto windows = static_cast<std::size_t>(plan.windows);
  std::vector<Share> shares(threads);
  std::latch created(plan.threads);
  std::latch stallEnd(1);
  auto countFor = [&](std::size_t t) { return static_cast<int>(windows / threads + (t < windows % threads ? 1 : 0)); };

  std::vector<std::jthread> workers;
  for (std::size_t t = 1; t < threads; ++t) {
    workers.emplace_back([&, t] {
      CreateWindows(shares[t], countFor(t));
      created.arrive_and_wait();
      Serve(shares[t], plan.stall, stallEnd);
    });
  }
  CreateWindows(shares[0], countFor(0));
  created.arrive_and_wait();
  for (const Share& s : shares) {
    if (s.error != rt::ERROR_SUCCESS) {
      std::fprintf(stderr, "ketra-test-host: cannot create a window: %s\n", rt::ErrorText(s.error).c_str());
      std::fflush(stderr);
      rt::WithdrawProcessWindows();
      std::_Exit(1);  // threads are still waiting; a broken peer needs no orderly end
    }
  }
  for (const Share& s : shares) {
    for (rt::HWND h : s.windows) PrintLine("handle %u", h);
  }
  PrintLine("ready");

  // Started only now, when every thread id is known.
  std::jthread watcher([&] { WatchStdin(stopRead.get(), stallEnd, shares); });
  Serve(shares[0], plan.stall, stallEnd);
  for (std::jthread& w : workers) w.join();
  // Every window is gone; release the watcher if stdin is still open.
  const char byte = 0;
  if (write(stopWrite.get(), &byte, 1) < 0) std::perror("ketra-test-host: write");
  watcher.join();
  return 0;
}

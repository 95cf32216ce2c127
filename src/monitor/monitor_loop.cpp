#include "monitor/monitor_loop.h"

#include <ketra/ketra.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/runtime_folder.h"
#include "cli/window_name.h"
#include "monitor/record_line.h"
#include "monitor/window_watch.h"
#include "sys/epoll_set.h"
#include "sys/system.h"

namespace ketra::monitor {

namespace {

using namespace cli;

constexpr std::uint64_t kSignalKey = 0;
constexpr std::uint64_t kArrivalsKey = 1;
// How long records gather between two reads while they flow (see Loop).
constexpr std::chrono::milliseconds kBatchGap{20};

// After the lines shown so far, which may wait in stdout's buffer.
void Say(const std::string& words) {
  std::fflush(stdout);
  std::fprintf(stderr, "ketra-monitor: %s\n", words.c_str());
}

struct ArrivalsCloser {
  void operator()(ketra_window_arrivals* arrivals) const { ketra_window_arrivals_close(arrivals); }
};
using Arrivals = std::unique_ptr<ketra_window_arrivals, ArrivalsCloser>;

class Monitor {
 public:
  Monitor(const Options& options, sys::Epoll epoll) : options_(options), epoll_(std::move(epoll)) {}

  // Starts watching one window; false (with the exit code set) if it cannot be. The owner's
  // answer comes later (see Serve), each window with its own bound (see ExpireAttaches).
  bool Watch(std::uint32_t hwnd, bool quietIfGone) {
    if (byHandle_.count(hwnd) != 0) return true;
    int exitCode = kExitOk;
    std::string problem;
    auto watch = WindowWatch::Start(hwnd, &exitCode, &problem);
    if (!watch) {
      if (!(quietIfGone && exitCode == kExitNoWindow)) Say(problem);
      exitCode_ = exitCode;
      return false;
    }
    const std::uint64_t key = nextKey_++;
    if (!epoll_.Add(watch->fd(), EPOLLIN, key)) {
      Say("cannot wait for window " + std::to_string(hwnd));
      exitCode_ = kExitFailure;
      return false;
    }
    byHandle_[hwnd] = key;
    watches_[key] = std::move(watch);
    return true;
  }

  // --all: every window there is, and from then on those that appear.
  bool WatchArrivals(Arrivals arrivals) {
    arrivals_ = std::move(arrivals);
    if (!epoll_.Add(ketra_window_arrivals_fd(arrivals_.get()), EPOLLIN, kArrivalsKey)) return false;
    return WatchNewWindows();
  }

  bool AddSignals(int signalFd) { return static_cast<bool>(epoll_.Add(signalFd, EPOLLIN, kSignalKey)); }

  // Until the end; returns the exit code.
  int Loop() {
    std::array<epoll_event, 32> events{};
    while (!done_) {
      const auto n = epoll_.Wait(events, NextReplyDeadline());
      if (!n) {
        Say("cannot wait for messages");
        return kExitFailure;
      }
      ExpireAttaches();
      bool gathered = false;  // records came
      bool caughtUp = true;   // and every window's were read to the end
      for (int i = 0; i < *n && !done_; ++i) {
        const std::uint64_t key = events[static_cast<std::size_t>(i)].data.u64;
        if (key == kSignalKey) {
          done_ = true;
        } else if (key == kArrivalsKey) {
          WindowsAppeared();
        } else {
          caughtUp = Serve(key) && caughtUp;
          gathered = true;
        }
      }
      std::fflush(stdout);
      if (std::ferror(stdout)) return kExitFailure;  // e.g. the reader of a pipe went away
      // While records flow, take them in batches: woken for each one, this process would run
      // between every two messages of the window, on the same few CPUs as the window's own
      // threads and its clients. The socket holds more than a batch's worth, and an idle
      // window leaves the monitor asleep in the wait above. Behind (after a stall, say), it
      // reads on without a pause.
      if (gathered && caughtUp && !done_) std::this_thread::sleep_for(kBatchGap);
    }
    return exitCode_;
  }

  void ClearExitCode() { exitCode_ = kExitOk; }
  int exitCode() const { return exitCode_; }

 private:
  // The earliest time by which a window being attached must have answered.
  sys::Deadline NextReplyDeadline() const {
    std::uint32_t soonest = KETRA_INFINITE;
    for (const auto& [key, watch] : watches_) soonest = std::min(soonest, watch->WaitMs());
    return soonest == KETRA_INFINITE ? sys::Deadline::Never() : sys::Deadline::AfterMs(soonest);
  }

  // Gives up on the windows whose owner did not answer in time: their read says so.
  void ExpireAttaches() {
    std::vector<std::uint64_t> late;
    for (const auto& [key, watch] : watches_) {
      if (!watch->attached() && watch->WaitMs() == 0) late.push_back(key);
    }
    for (const std::uint64_t key : late) Serve(key);
  }

  // Stops watching; for a single window, that ends the run with `exitCode`.
  void Drop(std::map<std::uint64_t, std::unique_ptr<WindowWatch>>::iterator it, int exitCode) {
    epoll_.Remove(it->second->fd());
    byHandle_.erase(it->second->hwnd());
    watches_.erase(it);
    if (!options_.all) {
      exitCode_ = exitCode;
      done_ = true;
    } else if (exitCode == kExitFailure) {
      exitCode_ = exitCode;  // a broken peer is said at the end too, whatever the others do
    }
  }

  // False if there was more to read than one read takes.
  bool Serve(std::uint64_t key) {
    auto it = watches_.find(key);
    if (it == watches_.end()) return true;
    int exitCode = kExitOk;
    std::string problem;
    const auto result = it->second->ReadRecords([this](const ketra_monitor_record& r) { Show(r); }, &exitCode, &problem);
    switch (result) {
      case WindowWatch::ReadResult::Full: return false;
      case WindowWatch::ReadResult::More: return true;
      case WindowWatch::ReadResult::Ended:
        // With --all, windows come and go without a word.
        if (!options_.all) Say(problem);
        Drop(it, exitCode);
        return true;
      case WindowWatch::ReadResult::Failed:
        Say(problem);
        Drop(it, exitCode);
        return true;
    }
    return true;
  }

  void Show(const ketra_monitor_record& r) {
    if (done_) return;
    if (r.not_shown != 0) {
      const std::string line = options_.json ? NotShownJson(r.hwnd, r.not_shown) : NotShownText(r.not_shown);
      std::fputs((line + "\n").c_str(), stdout);
    }
    if (r.how == KETRA_HOW_NONE) return;  // the closing count only: no message
    const auto matches = [](const std::vector<std::uint32_t>& wanted, std::uint32_t value) {
      return wanted.empty() || std::find(wanted.begin(), wanted.end(), value) != wanted.end();
    };
    if (!matches(options_.messages, r.msg) || !matches(options_.pids, r.sender_pid)) return;
    const std::string line = options_.json ? JsonLine(r) : TextLine(r);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    if (options_.count && ++shown_ >= *options_.count) done_ = true;
  }

  // Watches the windows that appeared since the last look; false if they cannot be listed.
  bool WatchNewWindows() {
    std::array<std::uint32_t, 64> appeared{};
    std::size_t count = 0;
    do {
      if (ketra_window_arrivals_read(arrivals_.get(), appeared.data(), appeared.size(), &count) != KETRA_OK) {
        return false;
      }
      for (std::size_t i = 0; i < count; ++i) Watch(appeared[i], /*quietIfGone=*/true);
    } while (count == appeared.size());
    return true;
  }

  void WindowsAppeared() {
    const int before = exitCode_;
    // A listing that fails now is tried again at the next change.
    (void)WatchNewWindows();
    exitCode_ = before;  // a window that went again at once, or would not be watched, ends nothing
  }

  const Options& options_;
  sys::Epoll epoll_;
  Arrivals arrivals_;
  std::uint64_t nextKey_ = kArrivalsKey + 1;
  std::map<std::uint64_t, std::unique_ptr<WindowWatch>> watches_;
  std::map<std::uint32_t, std::uint64_t> byHandle_;
  std::uint64_t shown_ = 0;
  bool done_ = false;
  int exitCode_ = kExitOk;
};

}  // namespace

int Run(const Options& options) {
  // SIGPIPE: a closed stdout is seen as a write error and ends the run with its code.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  const auto blocked = sys::BlockSignals(ending);
  auto signals = sys::SignalDescriptor(ending);
  auto epoll = sys::Epoll::Create();
  if (!blocked || !epoll || !signals) {
    Say("cannot set up waiting (out of descriptors?)");
    return kExitFailure;
  }
  if (const auto problem = cli::RuntimeFolderProblem()) {
    Say(*problem);
    return kExitFailure;
  }
  Monitor monitor(options, std::move(*epoll));
  if (!monitor.AddSignals(signals->get())) {
    Say("cannot wait for signals");
    return kExitFailure;
  }
  if (options.all) {
    ketra_window_arrivals* opened = nullptr;
    const bool opens = ketra_window_arrivals_open(&opened) == KETRA_OK;
    if (!opens || !monitor.WatchArrivals(Arrivals(opened))) {
      Say("cannot watch the runtime folder " + cli::RuntimeFolder() + " for new windows");
      return kExitFailure;
    }
    monitor.ClearExitCode();  // windows that went while being listed are no failure
  } else {
    std::uint32_t hwnd = options.hwnd;
    if (options.byName.given()) {
      const cli::FoundWindow found = cli::FindWindowByName(options.byName);
      if (!found.problem.empty()) {
        Say(found.problem);
        return found.noWindow ? kExitNoWindow : kExitFailure;
      }
      hwnd = found.hwnd;
    }
    if (!monitor.Watch(hwnd, /*quietIfGone=*/false)) return monitor.exitCode();
  }
  return monitor.Loop();
}

}  // namespace ketra::monitor

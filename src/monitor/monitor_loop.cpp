#include "monitor/monitor_loop.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "monitor/exit_codes.h"
#include "monitor/record_line.h"
#include "monitor/window_watch.h"
#include "runtime/transport/handle_space.h"
#include "sys/epoll_set.h"
#include "sys/system.h"

namespace ketra::monitor {

namespace {

constexpr std::uint64_t kSignalKey = 0;
constexpr std::uint64_t kFolderKey = 1;
constexpr std::string_view kPostSuffix = ".post";
// How long records gather between two reads while they flow (see Loop).
constexpr std::chrono::milliseconds kBatchGap{20};

// After the lines shown so far, which may wait in stdout's buffer.
void Say(const std::string& words) {
  std::fflush(stdout);
  std::fprintf(stderr, "ketra-monitor: %s\n", words.c_str());
}

// The handle named by a window's post socket `<handle>.post`, if `name` is one.
std::optional<std::uint32_t> PostSocketHandle(std::string_view name) {
  if (!name.ends_with(kPostSuffix)) return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - kPostSuffix.size());
  std::uint32_t h = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), h);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || digits[0] == '0') {
    return std::nullopt;
  }
  if (h == 0xFFFF || h == 0xFFFFFFFF) return std::nullopt;
  return h;
}

// Waits until no window is half made: creation binds a window's sockets and starts listening
// under the folder's lock, so a socket whose name just appeared is listening once it is free.
// A holder that keeps it longer (stopped, say) is waited for one second at most: a window it
// was making is then left out, as one made a moment later would be.
constexpr std::uint64_t kCreationWaitMs = 1000;
void WaitForCreations(const std::string& folder) {
  if (auto lock = sys::Open(folder + "/.lock", O_RDWR | O_CREAT, 0600)) {
    (void)sys::LockExclusive(lock->get(), sys::Deadline::AfterMs(kCreationWaitMs));
  }
}

class Monitor {
 public:
  Monitor(const Options& options, sys::Epoll epoll) : options_(options), epoll_(std::move(epoll)) {}

  // Starts watching one window; false (with the exit code set) if it cannot be. The owner's
  // REPLY comes later (see Serve), each window with its own bound (see ExpireAttaches).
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

  bool WatchFolder(int inotifyFd, const std::string& folder) {
    folder_ = folder;
    if (!epoll_.Add(inotifyFd, EPOLLIN, kFolderKey)) return false;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    std::vector<std::uint32_t> found;
    while (dirent* e = ::readdir(dir)) {
      if (auto h = PostSocketHandle(e->d_name)) found.push_back(*h);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    WaitForCreations(folder);
    for (std::uint32_t h : found) Watch(h, /*quietIfGone=*/true);
    return true;
  }

  bool AddSignals(int signalFd) { return static_cast<bool>(epoll_.Add(signalFd, EPOLLIN, kSignalKey)); }

  // Until the end; returns the exit code.
  int Loop(int inotifyFd) {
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
        } else if (key == kFolderKey) {
          FolderChanged(inotifyFd);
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
    sys::Deadline next = sys::Deadline::Never();
    for (const auto& [key, watch] : watches_) {
      if (watch->attached()) continue;
      if (next.IsNever() || watch->replyDeadline().when() < next.when()) next = watch->replyDeadline();
    }
    return next;
  }

  // Gives up on the windows whose owner did not answer the WATCH in time.
  void ExpireAttaches() {
    for (auto it = watches_.begin(); it != watches_.end();) {
      const WindowWatch& watch = *it->second;
      if (watch.attached() || !watch.replyDeadline().Passed()) {
        ++it;
        continue;
      }
      Say(watch.NoAnswerWords());
      const auto next = std::next(it);
      Drop(it, kExitNoAnswer);
      it = next;
    }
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
    WindowWatch& watch = *it->second;
    int exitCode = kExitOk;
    std::string problem;
    const bool wasAttached = watch.attached();
    const auto result = watch.ReadRecords([this](const rt::wire::Record& r) { Show(r); }, &exitCode, &problem);
    switch (result) {
      case WindowWatch::ReadResult::Full: return false;
      case WindowWatch::ReadResult::More: return true;
      case WindowWatch::ReadResult::Ended:
        if (!wasAttached) {
          // Gone before it answered: as if it had not been there (see WatchFolder).
          if (!options_.all) Say(problem);
          Drop(it, exitCode);
        } else {
          if (!options_.all) Say("window " + std::to_string(watch.hwnd()) + " is gone");
          Drop(it, kExitOk);
        }
        return true;
      case WindowWatch::ReadResult::Refused:
        if (!(options_.all && exitCode == kExitNoWindow)) Say(problem);
        Drop(it, exitCode);
        return true;
      case WindowWatch::ReadResult::Broken:
        Say(problem);
        Drop(it, exitCode);
        return true;
    }
    return true;
  }

  void Show(const rt::wire::Record& r) {
    if (done_) return;
    if (r.notShown != 0) {
      const std::string line = options_.json ? NotShownJson(r.hwnd, r.notShown) : NotShownText(r.notShown);
      std::fputs((line + "\n").c_str(), stdout);
    }
    if (r.how == rt::wire::How::None) return;  // the closing count only: no message
    const auto matches = [](const std::vector<std::uint32_t>& wanted, std::uint32_t value) {
      return wanted.empty() || std::find(wanted.begin(), wanted.end(), value) != wanted.end();
    };
    if (!matches(options_.messages, r.msg) || !matches(options_.pids, r.senderPid)) return;
    const std::string line = options_.json ? JsonLine(r) : TextLine(r);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    if (options_.count && ++shown_ >= *options_.count) done_ = true;
  }

  void FolderChanged(int inotifyFd) {
    alignas(inotify_event) std::array<std::uint8_t, 4096> buf{};
    const auto n = sys::Read(inotifyFd, buf);
    if (!n) return;
    std::vector<std::uint32_t> appeared;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= *n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf.data() + at);
      if (e->len > 0) {
        if (auto h = PostSocketHandle(e->name)) appeared.push_back(*h);
      }
      at += sizeof(inotify_event) + e->len;
    }
    if (appeared.empty()) return;
    WaitForCreations(folder_);
    const int before = exitCode_;
    for (std::uint32_t h : appeared) Watch(h, /*quietIfGone=*/true);
    exitCode_ = before;  // a window that went again at once, or would not be watched, ends nothing
  }

  const Options& options_;
  sys::Epoll epoll_;
  std::string folder_;
  std::uint64_t nextKey_ = kFolderKey + 1;
  std::map<std::uint64_t, std::unique_ptr<WindowWatch>> watches_;
  std::map<std::uint32_t, std::uint64_t> byHandle_;
  std::uint64_t shown_ = 0;
  bool done_ = false;
  int exitCode_ = kExitOk;
};

}  // namespace

int Run(const Options& options) {
  // SIGPIPE: a closed stdout is seen as a write error and ends the run with its code.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  sys::UniqueFd signals(::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));

  auto epoll = sys::Epoll::Create();
  if (!epoll || !signals) {
    Say("cannot set up waiting (out of descriptors?)");
    return kExitFailure;
  }
  Monitor monitor(options, std::move(*epoll));
  if (!monitor.AddSignals(signals.get())) {
    Say("cannot wait for signals");
    return kExitFailure;
  }
  sys::UniqueFd inotify;
  if (options.all) {
    std::string problem;
    const std::string* folder = rt::handles::Folder(&problem);
    if (folder == nullptr) {
      Say(problem);
      return kExitFailure;
    }
    // Watching the folder before listing it: no window can appear unseen in between.
    inotify = sys::UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!inotify || ::inotify_add_watch(inotify.get(), folder->c_str(), IN_CREATE | IN_MOVED_TO) < 0 ||
        !monitor.WatchFolder(inotify.get(), *folder)) {
      Say("cannot watch the runtime folder " + *folder + " for new windows");
      return kExitFailure;
    }
    monitor.ClearExitCode();  // windows that went while being listed are no failure
  } else if (!monitor.Watch(options.hwnd, /*quietIfGone=*/false)) {
    return monitor.exitCode();
  }
  return monitor.Loop(inotify ? inotify.get() : -1);
}

}  // namespace ketra::monitor

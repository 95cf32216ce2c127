#include "sys/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "sys/fault_point.h"
#include "sys/fork_child.h"

namespace ketra::sys {

using fault::Site;

namespace {

// Runs `call` until it is not interrupted by a signal.
template <class Call>
auto Retrying(Call call) {
  for (;;) {
    const auto rc = call();
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

Result<std::size_t> Count(ssize_t rc) {
  if (rc < 0) return Error::FromErrno();
  return static_cast<std::size_t>(rc);
}

}  // namespace

Result<UniqueFd> Open(const std::string& path, int flags, mode_t mode) {
  const int fd = Retrying([&] { return fault::At(Site::kOpen, [&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }); });
  if (fd < 0) return Error::FromErrno();
  return UniqueFd(fd);
}

Result<UniqueFd> Duplicate(int fd) {
  const int copy = fault::At(Site::kDuplicate, [&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
  if (copy < 0) return Error::FromErrno();
  return UniqueFd(copy);
}

Result<std::size_t> Read(int fd, std::span<std::uint8_t> into) {
  return Count(Retrying([&] {
    return fault::TransferAt(Site::kRead, into.size(), [&](std::size_t n) { return ::read(fd, into.data(), n); });
  }));
}

Result<std::size_t> Write(int fd, std::span<const std::uint8_t> from) {
  return Count(Retrying([&] {
    return fault::TransferAt(Site::kWrite, from.size(), [&](std::size_t n) { return ::write(fd, from.data(), n); });
  }));
}

Result<std::size_t> ReadAt(int fd, std::span<std::uint8_t> into, std::uint64_t offset) {
  return Count(Retrying([&] {
    return fault::TransferAt(Site::kRead, into.size(), [&](std::size_t n) {
      return ::pread(fd, into.data(), n, static_cast<off_t>(offset));
    });
  }));
}

Result<struct stat> FileStatus(int fd) {
  struct stat st {};
  // The seam's lstat site stands for both status calls.
  if (fault::At(Site::kLinkStatus, [&] { return ::fstat(fd, &st); }) != 0) return Error::FromErrno();
  return st;
}

Result<void> Truncate(int fd, std::uint64_t size) {
  // No fault site: it only takes back a record that failed to be written, and whatever it
  // answers, the caller reports that first failure.
  if (Retrying([&] { return ::ftruncate(fd, static_cast<off_t>(size)); }) != 0) return Error::FromErrno();
  return {};
}

Result<std::size_t> Send(int fd, std::span<const std::uint8_t> from, int flags) {
  return Count(Retrying([&] {
    return fault::TransferAt(Site::kSend, from.size(),
                             [&](std::size_t n) { return ::send(fd, from.data(), n, flags | MSG_NOSIGNAL); });
  }));
}

Result<std::size_t> Receive(int fd, std::span<std::uint8_t> into, int flags) {
  return Count(Retrying([&] {
    return fault::TransferAt(Site::kReceive, into.size(), [&](std::size_t n) { return ::recv(fd, into.data(), n, flags); });
  }));
}

Result<UniqueFd> WatchDirectory(const std::string& path, std::uint32_t events) {
  UniqueFd fd(fault::At(Site::kWatchDirectory, [] { return ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK); }));
  if (!fd) return Error::FromErrno();
  if (::inotify_add_watch(fd.get(), path.c_str(), events) < 0) return Error::FromErrno();
  return fd;
}

Result<void> BlockSignals(const sigset_t& set) {
  if (const int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) return Error(rc);
  return {};
}

Result<UniqueFd> SignalDescriptor(const sigset_t& set) {
  const int fd = fault::At(Site::kSignalFd, [&] { return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK); });
  if (fd < 0) return Error::FromErrno();
  return UniqueFd(fd);
}

Result<UniqueFd> TimerDescriptor() {
  const int fd = fault::At(Site::kTimerFd, [] { return ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK); });
  if (fd < 0) return Error::FromErrno();
  KeepFromForkChildren(fd);  // a loop's descriptor, as its epoll set is
  return UniqueFd(fd);
}

void ArmTimerDescriptor(int fd, std::optional<Deadline::Clock::time_point> when) {
  itimerspec due{};
  if (when) {
    // steady_clock counts CLOCK_MONOTONIC; a moment at or before its epoch still has to arm, and
    // an all-zero value would disarm instead.
    const auto ns = std::max<std::int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(when->time_since_epoch()).count(), 1);
    due.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    due.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &due, nullptr);
}

Result<int> Poll(std::span<pollfd> fds, const Deadline& deadline) {
  for (;;) {
    const int n = fault::At(Site::kPoll, [&] { return ::poll(fds.data(), fds.size(), deadline.TimeoutMs()); });
    if (n >= 0) return n;
    if (errno != EINTR) return Error::FromErrno();
    if (deadline.Passed()) return 0;
  }
}

Result<void> MakeDirectory(const std::string& path, mode_t mode) {
  if (fault::At(Site::kMakeDirectory, [&] { return ::mkdir(path.c_str(), mode); }) != 0) return Error::FromErrno();
  return {};
}

Result<struct stat> LinkStatus(const std::string& path) {
  struct stat st {};
  if (fault::At(Site::kLinkStatus, [&] { return ::lstat(path.c_str(), &st); }) != 0) return Error::FromErrno();
  return st;
}

Result<void> Unlink(const char* path) noexcept {
  // No fault site: every caller goes on whatever the answer (a name left behind is found dead
  // and cleared by the next one to want it).
  if (::unlink(path) != 0) return Error::FromErrno();
  return {};
}

Result<void> Rename(const std::string& from, const std::string& to) {
  // The seam's write site stands for it: a rename fails where the write before it could.
  if (fault::At(Site::kWrite, [&] { return ::rename(from.c_str(), to.c_str()); }) != 0) return Error::FromErrno();
  return {};
}

Result<void> ListDirectory(const std::string& path, const std::function<void(std::string_view)>& each) {
  // Not yet a fault site: failed here, the window listing (ketra_list_windows, ketra_broadcast)
  // answers ERROR_TOO_MANY_OPEN_FILES, which their documentation does not list.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) return Error::FromErrno();
  for (;;) {
    errno = 0;  // readdir: null with errno unchanged at the end, with errno set on a failure
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    each(entry->d_name);
  }
  if (errno != 0) return Error::FromErrno();
  return {};
}

Result<void> LockExclusive(int fd, const Deadline& deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (Retrying([&] { return fault::At(Site::kLock, [&] { return ::flock(fd, LOCK_EX | LOCK_NB); }); }) == 0) return {};
    if (errno != EWOULDBLOCK) return Error::FromErrno();
    if (deadline.Passed()) return Error(EWOULDBLOCK);
    const auto resume = Deadline::After(pause);
    (void)Poll({}, deadline.IsNever() || resume.when() < deadline.when() ? resume : deadline);
    pause = std::min(pause * 2, std::chrono::milliseconds(32));
  }
}

std::uint32_t CurrentThreadId() {
  // A child made by fork() runs on a copy of the forking thread, with its cached id: read again.
  struct Cached {
    std::uint32_t generation = 0;
    std::uint32_t id = 0;
  };
  thread_local Cached cached;
  if (cached.id == 0 || cached.generation != ForkGeneration()) {
    cached = {ForkGeneration(), static_cast<std::uint32_t>(::gettid())};
  }
  return cached.id;
}

uid_t EffectiveUserId() { return ::geteuid(); }

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

namespace {

std::uint64_t NowNs(clockid_t clock) {
  timespec ts{};
  (void)::clock_gettime(clock, &ts);  // fails only for an unknown clock
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

std::uint64_t MonotonicNs() { return NowNs(CLOCK_MONOTONIC); }
std::uint64_t RealtimeNs() { return NowNs(CLOCK_REALTIME); }

Result<void> RandomBytes(std::span<std::uint8_t> into) {
  while (!into.empty()) {
    const ssize_t n = ::getrandom(into.data(), into.size(), GRND_NONBLOCK);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::FromErrno();
    }
    into = into.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace ketra::sys

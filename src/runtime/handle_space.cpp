#include "runtime/handle_space.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <random>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/no_destructor.h"
#include "runtime/session.h"
#include "sys/system.h"
#include "sys/unix_socket.h"

namespace ketra::rt::handles {

namespace {

struct FolderState {
  std::once_flag once;
  bool ok = false;
  std::string path;
  std::string problem;
};

FolderState& State() {
  static NoDestructor<FolderState> state;
  return *state;
}

// Holds the folder's advisory lock for one creation or one clean-up.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    auto fd = sys::Open(folder + "/.lock", O_RDWR | O_CREAT, 0600);
    if (!fd) {
      error_ = fd.error();
      return;
    }
    sys::KeepFromForkChildren(fd->get());  // a child must not hold the lock on after the parent
    if (auto locked = sys::LockExclusive(fd->get()); !locked) {
      error_ = locked.error();
      return;
    }
    fd_ = std::move(*fd);
  }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  sys::Error error() const { return error_; }

 private:
  sys::UniqueFd fd_;  // closing it drops the lock
  sys::Error error_{0};
};

// Handles are drawn at random from the whole 32-bit range, so a handle that just died is
// practically never handed out again soon; this process also skips its own recent ones.
struct Generator {
  std::mutex mu;
  std::mt19937 rng;
  std::deque<HWND> recent;  // guarded by mu; the last handles this process withdrew
  Generator() {
    std::uint32_t seed[4]{};
    if (getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
      seed[0] = static_cast<std::uint32_t>(getpid()) ^ static_cast<std::uint32_t>(MonotonicSeed());
    }
    std::seed_seq seq(std::begin(seed), std::end(seed));
    rng.seed(seq);
  }
  static std::uint64_t MonotonicSeed() { return static_cast<std::uint64_t>(clock()); }
  HWND Next() {
    std::lock_guard lock(mu);
    for (;;) {
      const auto h = static_cast<HWND>(rng());
      if (h == 0 || h == HWND_BROADCAST || h == HWND_THREAD_MESSAGES) continue;
      if (std::find(recent.begin(), recent.end(), h) != recent.end()) continue;
      return h;
    }
  }
  void Remember(HWND h) {
    std::lock_guard lock(mu);
    recent.push_back(h);
    if (recent.size() > 4096) recent.pop_front();
  }
};

NoDestructor<Generator>& GenHolder() {
  static NoDestructor<Generator> gen;
  return gen;
}

Generator& Gen() { return *GenHolder(); }

enum class Probe { Live, Dead, Missing, Error };

// Whether somebody listens on `path`. A full backlog counts as live (EAGAIN on a non-blocking
// connect); only a refusal proves the name stale.
Probe ProbeName(const std::string& path, sys::Error* error) {
  auto fd = sys::unix_socket::Connect(path, /*nonBlocking=*/true);
  if (fd) return Probe::Live;
  switch (fd.error().code()) {
    case EAGAIN:
    case EINPROGRESS: return Probe::Live;
    case ECONNREFUSED: return Probe::Dead;
    case ENOENT: return Probe::Missing;
    default: *error = fd.error(); return Probe::Error;
  }
}

}  // namespace

const std::string* Folder(std::string* problem) {
  FolderState& s = State();
  std::call_once(s.once, [&s] { s.ok = CheckRuntimeDirectory(&s.path, &s.problem); });
  if (!s.ok) {
    if (problem != nullptr) *problem = s.problem;
    return nullptr;
  }
  return &s.path;
}

std::string SocketPath(const std::string& folder, HWND hwnd, Port port) {
  return folder + "/" + std::to_string(hwnd) + (port == Port::Post ? ".post" : "");
}

namespace {

constexpr std::string_view kMessageOnlySuffix = ".message-only";

std::string MessageOnlyMarker(const std::string& folder, HWND hwnd) {
  return folder + "/" + std::to_string(hwnd) + std::string(kMessageOnlySuffix);
}

}  // namespace

namespace {

// Both sockets and the message-only marker, if any. Builds the names on the stack: a window is
// also withdrawn as its thread ends, when memory may have run out.
void UnlinkBoth(const std::string& folder, HWND hwnd) noexcept {
  for (const std::string_view suffix : {std::string_view(), std::string_view(".post"), kMessageOnlySuffix}) {
    char path[PATH_MAX];
    if (folder.size() + 1 + 10 + suffix.size() >= sizeof path) return;  // the folder check refuses such paths
    char* end = std::copy(folder.begin(), folder.end(), path);
    *end++ = '/';
    end = std::to_chars(end, path + sizeof path, hwnd).ptr;
    end = std::copy(suffix.begin(), suffix.end(), end);
    *end = '\0';
    ::unlink(path);
  }
}

bool Failed(sys::Error error, DWORD* code) {
  *code = ErrorFromSystem(error);
  return false;
}

}  // namespace

bool Allocate(HWND* hwnd, sys::UniqueFd* sendListener, sys::UniqueFd* postListener, bool messageOnly,
              DWORD* error) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return false;
  }
  FolderLock lock(*folder);
  if (!lock) return Failed(lock.error(), error);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const HWND candidate = Gen().Next();
    const std::string sendPath = SocketPath(*folder, candidate, Port::Send);
    // Taken by a live window: choose again. Left by a killed process: clear it (we hold the lock).
    sys::Error probeError{0};
    const Probe probe = ProbeName(sendPath, &probeError);
    if (probe == Probe::Live) continue;
    if (probe == Probe::Error && probeError.IsOutOfDescriptors()) return Failed(probeError, error);
    if (probe == Probe::Dead) {
      UnlinkBoth(*folder, candidate);
    } else {  // what a crash may have left of a half-made window
      ::unlink(SocketPath(*folder, candidate, Port::Post).c_str());
      ::unlink(MessageOnlyMarker(*folder, candidate).c_str());
    }
    if (messageOnly) {
      // Before the sockets: no lister can ever see the window as an ordinary one.
      auto marker = sys::Open(MessageOnlyMarker(*folder, candidate), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (!marker) return Failed(marker.error(), error);
    }
    auto send = sys::unix_socket::Listen(sendPath);
    if (!send) {
      ::unlink(MessageOnlyMarker(*folder, candidate).c_str());
      if (send.error().code() == EADDRINUSE) continue;
      return Failed(send.error(), error);
    }
    auto post = sys::unix_socket::Listen(SocketPath(*folder, candidate, Port::Post));
    if (!post) {
      ::unlink(sendPath.c_str());
      ::unlink(MessageOnlyMarker(*folder, candidate).c_str());
      if (post.error().code() == EADDRINUSE) continue;
      return Failed(post.error(), error);
    }
    *hwnd = candidate;
    *sendListener = std::move(*send);
    *postListener = std::move(*post);
    return true;
  }
  *error = ERROR_RUNTIME_UNAVAILABLE;
  return false;
}

void Withdraw(HWND hwnd) noexcept {
  if (const std::string* folder = Folder(nullptr)) UnlinkBoth(*folder, hwnd);
  try {
    Gen().Remember(hwnd);
  } catch (...) {
    // Out of memory: the handle may come back sooner, which random choice makes unlikely anyway.
  }
}

sys::UniqueFd Connect(HWND hwnd, Port port, DWORD* error, pid_t* ownerPid) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return {};
  }
  if (hwnd == 0 || hwnd == HWND_BROADCAST || hwnd == HWND_THREAD_MESSAGES) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return {};
  }
  auto fd = sys::unix_socket::Connect(SocketPath(*folder, hwnd, port));
  if (!fd) {
    const int code = fd.error().code();
    if (code == ECONNREFUSED) RemoveIfStale(hwnd);
    if (code == ECONNREFUSED || code == ENOENT || code == ENOTDIR) {
      *error = ERROR_INVALID_WINDOW_HANDLE;
    } else {
      Failed(fd.error(), error);
    }
    return {};
  }
  const auto peer = sys::unix_socket::PeerCredentials(fd->get());
  if (!peer || peer->uid != geteuid()) {
    *error = ERROR_ACCESS_DENIED;
    return {};
  }
  if (ownerPid != nullptr) *ownerPid = peer->pid;
  return std::move(*fd);
}

std::vector<HWND> Names() {
  std::vector<HWND> out;
  std::vector<HWND> messageOnly;
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) return out;
  DIR* dir = ::opendir(folder->c_str());
  if (dir == nullptr) return out;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    const bool marker = name.size() > kMessageOnlySuffix.size() && name.ends_with(kMessageOnlySuffix);
    const std::string_view digits = marker ? name.substr(0, name.size() - kMessageOnlySuffix.size()) : name;
    std::uint32_t h = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), h);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || h == 0 || digits[0] == '0' ||
        h == HWND_BROADCAST || h == HWND_THREAD_MESSAGES) {
      continue;
    }
    (marker ? messageOnly : out).push_back(h);
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end());
  std::sort(messageOnly.begin(), messageOnly.end());
  std::vector<HWND> listed;
  std::set_difference(out.begin(), out.end(), messageOnly.begin(), messageOnly.end(), std::back_inserter(listed));
  return listed;
}

void RemoveIfStale(HWND hwnd) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) return;
  FolderLock lock(*folder);
  if (!lock) return;
  sys::Error ignored{0};
  if (ProbeName(SocketPath(*folder, hwnd, Port::Send), &ignored) == Probe::Dead) UnlinkBoth(*folder, hwnd);
}

void LockForFork() { Gen().mu.lock(); }
void UnlockAfterFork() { Gen().mu.unlock(); }
void RenewInChild() { GenHolder().RenewInChild(); }

}  // namespace ketra::rt::handles

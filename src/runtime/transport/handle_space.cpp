#include "runtime/transport/handle_space.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>

#include "runtime/base/errors.h"
#include "runtime/base/fork_steps.h"
#include "runtime/base/no_destructor.h"
#include "runtime/transport/runtime_directory.h"
#include "sys/system.h"
#include "sys/unix_socket.h"

namespace ketra::rt::handles {

namespace {

// The folder's path once a check has passed. A failed check is not kept: a folder fixed later
// (made, its mode corrected) serves the same process from then on.
struct FolderState {
  std::mutex mu;
  std::atomic<bool> ok{false};
  std::string path;  // written once, under mu, before ok turns true
};

void AddHandleSpaceForkStep();

FolderState& State() {
  static NoDestructor<FolderState> state;
  AddHandleSpaceForkStep();
  return *state;
}

// Holds the folder's advisory lock for one creation or one clean-up, waiting for it until the
// deadline at most: a holder that is stopped or slow never stalls the caller beyond it.
class FolderLock {
 public:
  FolderLock(const std::string& folder, const sys::Deadline& deadline) {
    auto fd = sys::Open(folder + "/.lock", O_RDWR | O_CREAT, 0600);
    if (!fd) {
      error_ = fd.error();
      return;
    }
    sys::KeepFromForkChildren(fd->get());  // a child must not hold the lock on after the parent
    if (auto locked = sys::LockExclusive(fd->get(), deadline); !locked) {
      error_ = locked.error();
      return;
    }
    fd_ = std::move(*fd);
  }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  sys::Error error() const { return error_; }
  bool busy() const { return error_.code() == EWOULDBLOCK; }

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
    if (!sys::RandomBytes(std::span(reinterpret_cast<std::uint8_t*>(seed), sizeof seed))) {
      seed[0] = sys::ProcessId() ^ static_cast<std::uint32_t>(ProcessCpuTime());
    }
    std::seed_seq seq(std::begin(seed), std::end(seed));
    rng.seed(seq);
  }
  // The processor time this process has used so far (clock()): differs between runs.
  static std::uint64_t ProcessCpuTime() { return static_cast<std::uint64_t>(clock()); }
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
  AddHandleSpaceForkStep();
  return gen;
}

Generator& Gen() { return *GenHolder(); }

// The generator's and the folder check's locks are held while the fork copies them (a child
// forked while another thread checks the folder would otherwise find its lock taken for good);
// the child's generator is seeded anew, so that parent and child never draw the same handles.
void AddHandleSpaceForkStep() {
  static const bool added = (AddForkStep(ForkStep::kHandleSpace,
                                         {.prepare =
                                              [] {
                                                State().mu.lock();
                                                Gen().mu.lock();
                                              },
                                          .parent =
                                              [] {
                                                Gen().mu.unlock();
                                                State().mu.unlock();
                                              },
                                          .child =
                                              [] {
                                                GenHolder().RenewInChild();
                                                State().mu.unlock();  // this thread, the child's only one, took it
                                              }}),
                             true);
  (void)added;
}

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
  if (s.ok.load(std::memory_order_acquire)) return &s.path;
  std::lock_guard lock(s.mu);
  if (s.ok.load(std::memory_order_relaxed)) return &s.path;
  std::string path;
  std::string words;
  if (!CheckRuntimeDirectory(&path, &words)) {
    if (problem != nullptr) *problem = words;
    return nullptr;
  }
  s.path = std::move(path);
  s.ok.store(true, std::memory_order_release);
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

// Both sockets, the message-only marker and the name file (with a new one a killed owner may
// have left half-written), if any. Builds the names on the stack: a window is
// also withdrawn as its thread ends, when memory may have run out.
void UnlinkBoth(const std::string& folder, HWND hwnd) noexcept {
  for (const std::string_view suffix : {std::string_view(), std::string_view(".post"), kMessageOnlySuffix,
                                     std::string_view(".name"), std::string_view(".name.new")}) {
    char path[PATH_MAX];
    if (folder.size() + 1 + 10 + suffix.size() >= sizeof path) return;  // the folder check refuses such paths
    char* end = std::copy(folder.begin(), folder.end(), path);
    *end++ = '/';
    end = std::to_chars(end, path + sizeof path, hwnd).ptr;
    end = std::copy(suffix.begin(), suffix.end(), end);
    *end = '\0';
    (void)sys::Unlink(path);  // nothing there, or left for the next one who finds it dead
  }
}

// What a creation put down before its sockets, taken back when they cannot be had.
void UnlinkMarkerAndName(const std::string& folder, HWND hwnd) {
  (void)sys::Unlink(MessageOnlyMarker(folder, hwnd).c_str());
  (void)sys::Unlink(names::NamePath(folder, hwnd).c_str());
  (void)sys::Unlink(names::NewNamePath(folder, hwnd).c_str());
}

bool Failed(sys::Error error, DWORD* code) {
  *code = ErrorFromSystem(error);
  return false;
}

}  // namespace

bool Allocate(HWND* hwnd, sys::UniqueFd* sendListener, sys::UniqueFd* postListener, bool messageOnly,
              const names::WindowName& name, DWORD* error) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return false;
  }
  FolderLock lock(*folder, sys::Deadline::AfterMs(kCreationLockWaitMs));
  if (!lock) {
    if (!lock.busy()) return Failed(lock.error(), error);
    *error = ERROR_BUSY;
    return false;
  }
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
      (void)sys::Unlink(SocketPath(*folder, candidate, Port::Post).c_str());
      UnlinkMarkerAndName(*folder, candidate);
    }
    if (messageOnly) {
      // Before the sockets: no lister can ever see the window as an ordinary one.
      auto marker = sys::Open(MessageOnlyMarker(*folder, candidate), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (!marker) return Failed(marker.error(), error);
    }
    if (auto written = names::Write(*folder, candidate, name); !written) {
      UnlinkMarkerAndName(*folder, candidate);
      return Failed(written.error(), error);
    }
    auto send = sys::unix_socket::Listen(sendPath);
    if (!send) {
      UnlinkMarkerAndName(*folder, candidate);
      if (send.error().code() == EADDRINUSE) continue;
      return Failed(send.error(), error);
    }
    auto post = sys::unix_socket::Listen(SocketPath(*folder, candidate, Port::Post));
    if (!post) {
      (void)sys::Unlink(sendPath.c_str());
      UnlinkMarkerAndName(*folder, candidate);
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

sys::UniqueFd Connect(HWND hwnd, Port port, const sys::Deadline& deadline, DWORD* error, pid_t* ownerPid) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return {};
  }
  if (hwnd == 0 || hwnd == HWND_BROADCAST || hwnd == HWND_THREAD_MESSAGES) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return {};
  }
  auto fd = sys::unix_socket::ConnectBefore(SocketPath(*folder, hwnd, port), deadline);
  if (!fd) {
    const int code = fd.error().code();
    if (code == ECONNREFUSED) RemoveIfStale(hwnd);
    if (code == ETIMEDOUT) {
      *error = ERROR_TIMEOUT;
    } else if (code == ECONNREFUSED || code == ENOENT || code == ENOTDIR) {
      *error = ERROR_INVALID_WINDOW_HANDLE;
    } else {
      Failed(fd.error(), error);
    }
    return {};
  }
  // Failing to ask who the owner is (ENOBUFS, ENOMEM) is our own trouble, not a refusal.
  const auto peer = sys::unix_socket::PeerCredentials(fd->get());
  if (!peer) {
    Failed(peer.error(), error);
    return {};
  }
  if (peer->uid != sys::EffectiveUserId()) {
    *error = ERROR_ACCESS_DENIED;
    return {};
  }
  if (ownerPid != nullptr) *ownerPid = peer->pid;
  return std::move(*fd);
}

bool Names(std::vector<HWND>* listed, DWORD* error, bool messageOnlyToo) {
  listed->clear();
  std::vector<HWND> out;
  std::vector<HWND> messageOnly;
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return false;
  }
  const auto read = sys::ListDirectory(*folder, [&](std::string_view name) {
    const bool marker = name.size() > kMessageOnlySuffix.size() && name.ends_with(kMessageOnlySuffix);
    const std::string_view digits = marker ? name.substr(0, name.size() - kMessageOnlySuffix.size()) : name;
    std::uint32_t h = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), h);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || h == 0 || digits[0] == '0' ||
        h == HWND_BROADCAST || h == HWND_THREAD_MESSAGES) {
      return;
    }
    (marker ? messageOnly : out).push_back(h);
  });
  if (!read) return Failed(read.error(), error);
  std::sort(out.begin(), out.end());
  if (messageOnlyToo) {
    out.erase(std::unique(out.begin(), out.end()), out.end());
    *listed = std::move(out);
    return true;
  }
  std::sort(messageOnly.begin(), messageOnly.end());
  std::set_difference(out.begin(), out.end(), messageOnly.begin(), messageOnly.end(), std::back_inserter(*listed));
  return true;
}

void WaitForCreations() {
  if (const std::string* folder = Folder(nullptr)) {
    FolderLock lock(*folder, sys::Deadline::AfterMs(kCreationLockWaitMs));  // released at once
  }
}

Liveness CheckLive(HWND hwnd, pid_t* ownerPid, DWORD* error) {
  *ownerPid = 0;
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return Liveness::Failed;
  }
  auto fd = sys::unix_socket::Connect(SocketPath(*folder, hwnd, Port::Send), /*nonBlocking=*/true);
  if (!fd) {
    switch (fd.error().code()) {
      case EAGAIN:  // its backlog is full: somebody listens, too busy to be asked who
      case EINPROGRESS: return Liveness::Live;
      case ECONNREFUSED: RemoveIfStale(hwnd); return Liveness::Gone;
      case ENOENT:
      case ENOTDIR: return Liveness::Gone;
      default: Failed(fd.error(), error); return Liveness::Failed;
    }
  }
  const auto peer = sys::unix_socket::PeerCredentials(fd->get());
  if (!peer) {
    Failed(peer.error(), error);
    return Liveness::Failed;
  }
  if (peer->uid != sys::EffectiveUserId()) return Liveness::Gone;  // not one of this user's windows
  *ownerPid = peer->pid;
  return Liveness::Live;
}

void RemoveIfStale(HWND hwnd) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) return;
  // Busy: another process is creating or cleaning up; the name is removed by a later look.
  FolderLock lock(*folder, sys::Deadline::Immediately());
  if (!lock) return;
  sys::Error ignored{0};
  if (ProbeName(SocketPath(*folder, hwnd, Port::Send), &ignored) == Probe::Dead) UnlinkBoth(*folder, hwnd);
}

}  // namespace ketra::rt::handles

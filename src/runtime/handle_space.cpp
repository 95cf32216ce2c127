#include "runtime/handle_space.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>

#include "runtime/errors.h"
#include "runtime/no_destructor.h"
#include "runtime/session.h"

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
  explicit FolderLock(const std::string& folder)
      : fd_(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_) {
      while (flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  explicit operator bool() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;  // closing it drops the lock
};

bool MakeAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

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
      if (h == 0 || h == HWND_BROADCAST) continue;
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

Generator& Gen() {
  static NoDestructor<Generator> gen;
  return *gen;
}

enum class Probe { Live, Dead, Missing, Error };

// Whether somebody listens on `path`. A full backlog counts as live (EAGAIN on a non-blocking
// connect); only a refusal proves the name stale.
Probe ProbeName(const std::string& path) {
  sockaddr_un addr{};
  if (!MakeAddress(path, &addr)) return Probe::Error;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return Probe::Error;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return Probe::Live;
  switch (errno) {
    case EAGAIN:
    case EINPROGRESS: return Probe::Live;
    case ECONNREFUSED: return Probe::Dead;
    case ENOENT: return Probe::Missing;
    default: return Probe::Error;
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

UniqueFd ListenAt(const std::string& path, DWORD* error) {
  sockaddr_un addr{};
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!MakeAddress(path, &addr) || !fd) {
    *error = ERROR_RUNTIME_UNAVAILABLE;  // e.g. the folder's path is too long for a socket name
    return {};
  }
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *error = errno == EADDRINUSE ? ERROR_SUCCESS : ERROR_RUNTIME_UNAVAILABLE;
    return {};
  }
  if (::listen(fd.get(), SOMAXCONN) != 0) {
    ::unlink(path.c_str());
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return {};
  }
  return fd;
}

void UnlinkBoth(const std::string& folder, HWND hwnd) {
  ::unlink(SocketPath(folder, hwnd, Port::Send).c_str());
  ::unlink(SocketPath(folder, hwnd, Port::Post).c_str());
}

}  // namespace

bool Allocate(HWND* hwnd, UniqueFd* sendListener, UniqueFd* postListener, DWORD* error) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return false;
  }
  FolderLock lock(*folder);
  if (!lock) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return false;
  }
  for (int attempt = 0; attempt < 64; ++attempt) {
    const HWND candidate = Gen().Next();
    const std::string sendPath = SocketPath(*folder, candidate, Port::Send);
    // Taken by a live window: choose again. Left by a killed process: clear it (we hold the lock).
    const Probe probe = ProbeName(sendPath);
    if (probe == Probe::Live) continue;
    if (probe == Probe::Dead) UnlinkBoth(*folder, candidate);
    ::unlink(SocketPath(*folder, candidate, Port::Post).c_str());  // a half-made pair of a crash
    UniqueFd send = ListenAt(sendPath, error);
    if (!send) {
      if (*error == ERROR_SUCCESS) continue;
      return false;
    }
    UniqueFd post = ListenAt(SocketPath(*folder, candidate, Port::Post), error);
    if (!post) {
      ::unlink(sendPath.c_str());
      if (*error == ERROR_SUCCESS) continue;
      return false;
    }
    *hwnd = candidate;
    *sendListener = std::move(send);
    *postListener = std::move(post);
    return true;
  }
  *error = ERROR_RUNTIME_UNAVAILABLE;
  return false;
}

void Withdraw(HWND hwnd) {
  if (const std::string* folder = Folder(nullptr)) UnlinkBoth(*folder, hwnd);
  Gen().Remember(hwnd);
}

UniqueFd Connect(HWND hwnd, Port port, DWORD* error, pid_t* ownerPid) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return {};
  }
  if (hwnd == 0 || hwnd == HWND_BROADCAST) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return {};
  }
  sockaddr_un addr{};
  if (!MakeAddress(SocketPath(*folder, hwnd, port), &addr)) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return {};
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return {};
  }
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == ECONNREFUSED) RemoveIfStale(hwnd);
    *error = (errno == ECONNREFUSED || errno == ENOENT || errno == ENOTDIR) ? ERROR_INVALID_WINDOW_HANDLE
                                                                          : ERROR_RUNTIME_UNAVAILABLE;
    return {};
  }
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
    *error = ERROR_ACCESS_DENIED;
    return {};
  }
  if (ownerPid != nullptr) *ownerPid = cred.pid;
  return fd;
}

std::vector<HWND> Names() {
  std::vector<HWND> out;
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) return out;
  DIR* dir = ::opendir(folder->c_str());
  if (dir == nullptr) return out;
  while (dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    const char* end = name + std::strlen(name);
    std::uint32_t h = 0;
    auto [ptr, ec] = std::from_chars(name, end, h);
    if (ec == std::errc() && ptr == end && h != 0 && name[0] != '0' && h != HWND_BROADCAST) {
      out.push_back(h);
    }
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end());
  return out;
}

void RemoveIfStale(HWND hwnd) {
  const std::string* folder = Folder(nullptr);
  if (folder == nullptr) return;
  FolderLock lock(*folder);
  if (!lock) return;
  if (ProbeName(SocketPath(*folder, hwnd, Port::Send)) == Probe::Dead) UnlinkBoth(*folder, hwnd);
}

}  // namespace ketra::rt::handles

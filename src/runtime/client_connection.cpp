#include "runtime/client_connection.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>

#include "runtime/no_destructor.h"

namespace ketra::rt {

ClientConnection::ReadResult ClientConnection::ReadSome() {
  auto space = reader_.Space();
  if (space.empty()) return ReadResult::Nothing;  // frames are waiting for their turn
  for (;;) {
    const ssize_t n = ::recv(fd_.get(), space.data(), space.size(), MSG_DONTWAIT);
    if (n > 0) {
      reader_.Commit(static_cast<std::size_t>(n));
      return ReadResult::Data;
    }
    if (n == 0) {
      peerClosed_ = true;
      return ReadResult::Closed;
    }
    if (errno == EINTR) continue;
    // EAGAIN: level-triggered readiness went stale (another reader took it); nothing lost.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::Nothing;
    broken_ = true;
    return ReadResult::Closed;
  }
}

void ClientConnection::QueueReply(const wire::Reply& reply) {
  served_ = true;
  const auto bytes = wire::Encode(reply);
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

bool ClientConnection::Flush() {
  std::size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = ::send(fd_.get(), out_.data() + done, out_.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    broken_ = true;  // EPIPE, ECONNRESET: the client is gone
    out_.clear();
    return false;
  }
  out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(done));
  return out_.empty();
}

namespace {

// A descriptor kept in reserve, given up for a moment when the process has no other one left,
// so that a pending connection can be taken off the backlog and closed.
struct ReserveFd {
  std::mutex mu;
  UniqueFd fd{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
};

ReserveFd& Reserve() {
  static NoDestructor<ReserveFd> reserve;
  return *reserve;
}

}  // namespace

std::size_t ConnectionCap(std::size_t preferred) {
  static const std::size_t quarter = [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return std::numeric_limits<std::size_t>::max();
    }
    return static_cast<std::size_t>(limit.rlim_cur / 4);
  }();
  constexpr std::size_t kFloor = 16;  // even a tiny limit leaves room for a few clients
  return std::max(kFloor, std::min(preferred, quarter));
}

UniqueFd AcceptSameUser(int listenFd, bool* again) {
  *again = false;
  for (;;) {
    UniqueFd fd(::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        ReserveFd& r = Reserve();
        std::lock_guard lock(r.mu);
        r.fd.reset();
        UniqueFd refused(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        refused.reset();
        r.fd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        *again = true;
      }
      return {};
    }
    *again = true;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
      return {};  // another user: refused by closing
    }
    return fd;
  }
}

}  // namespace ketra::rt

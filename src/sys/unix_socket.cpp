#include "sys/unix_socket.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/un.h>

#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "sys/fault_point.h"

namespace ketra::sys::unix_socket {

using fault::Site;

namespace {

std::optional<sockaddr_un> AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

const sockaddr* Generic(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// How long a blocking connect on `fd` may wait for room in a listener's backlog; all zero: no bound.
bool SetConnectWait(int fd, const timeval& wait) {
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) == 0;
}

// The time left until `deadline`, at least a microsecond (a zero timeval would mean no bound):
// once it has passed, the connect still takes a backlog with room, and waits a clock tick at most.
timeval TimeLeft(const Deadline& deadline) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  const auto left = duration_cast<microseconds>(deadline.when() - Deadline::Clock::now()).count();
  if (left <= 0) return timeval{0, 1};
  return timeval{static_cast<time_t>(left / 1'000'000), static_cast<suseconds_t>(left % 1'000'000)};
}

Result<UniqueFd> NewSocket(bool nonBlocking, int type = SOCK_STREAM) {
  UniqueFd fd(fault::At(Site::kSocket, [&] {
    return ::socket(AF_UNIX, type | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  }));
  if (!fd) return Error::FromErrno();
  KeepFromForkChildren(fd.get());
  return fd;
}

}  // namespace

Result<UniqueFd> Listen(const std::string& path) {
  const auto address = AddressOf(path);
  if (!address) return Error(ENAMETOOLONG);
  auto fd = NewSocket(true);
  if (!fd) return fd;
  if (fault::At(Site::kBind, [&] { return ::bind(fd->get(), Generic(*address), sizeof *address); }) != 0) return Error::FromErrno();
  if (fault::At(Site::kListen, [&] { return ::listen(fd->get(), SOMAXCONN); }) != 0) {
    const Error error = Error::FromErrno();
    ::unlink(path.c_str());
    return error;
  }
  return fd;
}

Result<UniqueFd> Connect(const std::string& path, bool nonBlocking, int type) {
  const auto address = AddressOf(path);
  if (!address) return Error(ENAMETOOLONG);
  auto fd = NewSocket(nonBlocking, type);
  if (!fd) return fd;
  int rc;
  do {
    rc = fault::At(Site::kConnect, [&] { return ::connect(fd->get(), Generic(*address), sizeof *address); });
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Error::FromErrno();
  return fd;
}

Result<UniqueFd> ConnectBefore(const std::string& path, const Deadline& deadline) {
  if (deadline.IsNever()) return Connect(path);
  const auto address = AddressOf(path);
  if (!address) return Error(ENAMETOOLONG);
  auto fd = NewSocket(/*nonBlocking=*/false);
  if (!fd) return fd;
  for (;;) {
    if (!SetConnectWait(fd->get(), TimeLeft(deadline))) return Error::FromErrno();
    if (fault::At(Site::kConnect, [&] { return ::connect(fd->get(), Generic(*address), sizeof *address); }) == 0) break;
    const int code = errno;
    // A signal, or a backlog still full with time left: wait again for what is left.
    if (code == EINTR) continue;
    if (code == EAGAIN) {
      if (deadline.Passed()) return Error(ETIMEDOUT);
      continue;
    }
    return Error(code);
  }
  // Writes on the socket keep their own bounds (poll with the call's deadline).
  if (!SetConnectWait(fd->get(), timeval{})) return Error::FromErrno();
  return fd;
}

Result<UniqueFd> Accept(int listenFd) {
  for (;;) {
    UniqueFd fd(fault::At(Site::kAccept, [&] { return ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }));
    if (fd) {
      KeepFromForkChildren(fd.get());
      return fd;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return Error::FromErrno();
  }
}

Result<ucred> PeerCredentials(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (fault::At(Site::kPeerCredentials, [&] { return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length); }) != 0) return Error::FromErrno();
  return credentials;
}

Result<int> UnreadSendBytes(int fd) {
  int bytes = 0;
  if (::ioctl(fd, SIOCOUTQ, &bytes) != 0) return Error::FromErrno();
  return bytes;
}

Result<int> SendBufferSize(int fd) {
  int bytes = 0;
  socklen_t length = sizeof bytes;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, &length) != 0) return Error::FromErrno();
  return bytes;
}

}  // namespace ketra::sys::unix_socket

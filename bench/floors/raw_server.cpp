#include "floors/raw_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ketra::bench {

namespace {

constexpr std::size_t kFrameBytes = 32;

// On a stream socket W waits in poll, as the runtime's threads wait in epoll: a blocking recv
// there would also be woken each time the client reads W's reply (room to write again). A
// SEQPACKET socket's blocking recv wakes for input only.
bool ReadFrame(int fd, RawSocketKind kind, unsigned char* frame) {
  std::size_t have = 0;
  while (have < kFrameBytes) {
    int flags = 0;
    if (kind == RawSocketKind::kStream) {
      pollfd input{fd, POLLIN, 0};
      if (::poll(&input, 1, -1) < 0 && errno != EINTR) return false;
      flags = MSG_DONTWAIT;
    }
    const ssize_t n = ::recv(fd, frame + have, kFrameBytes - have, flags);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

RawServer::RawServer(std::string path, std::unique_ptr<HandOver> handOver, RawSocketKind kind)
    : path_(std::move(path)), handOver_(std::move(handOver)), kind_(kind) {
  const int type = kind == RawSocketKind::kStream ? SOCK_STREAM : SOCK_SEQPACKET;
  listener_.reset(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  if (!listener_) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path_);
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  ::unlink(path_.c_str());
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 1) != 0) {
    throw std::runtime_error("listen at " + path_ + ": " + std::strerror(errno));
  }
  w_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
  // W may still wait in accept if no client ever came: shutting the listener down wakes it.
  ::shutdown(listener_.get(), SHUT_RDWR);
  if (w_.joinable()) w_.join();
  ::unlink(path_.c_str());
}

std::uint64_t RawServer::WaitForEnd() {
  if (w_.joinable()) w_.join();
  return handOver_->Count();
}

void RawServer::Serve() {
  const ketra::sys::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (connection) {
    std::array<unsigned char, kFrameBytes> frame{};
    while (ReadFrame(connection.get(), kind_, frame.data())) {
      handOver_->Run();
      if (::send(connection.get(), frame.data(), frame.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(frame.size())) {
        break;
      }
    }
  }
}

}  // namespace ketra::bench

#include "runtime/transport/connection_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <vector>

#include "runtime/base/no_destructor.h"
#include "runtime/window/window.h"
#include "sys/descriptors.h"
#include "sys/system.h"
#include "sys/unix_socket.h"

namespace ketra::rt {

namespace {

// Accepting is bounded per readiness event so that a flood of connections cannot starve messages.
constexpr int kAcceptsPerEvent = 32;

// How many connections one server may hold: the preferred number, but at most a quarter of the
// descriptors the process may open, so that clients hoarding connections can never use up the
// descriptors the server needs to accept others.
std::size_t ConnectionCap(std::size_t preferred) {
  static const std::size_t quarter = [] {
    const auto limit = sys::DescriptorLimit();
    if (!limit || *limit == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(*limit / 4);
  }();
  constexpr std::size_t kFloor = 16;  // even a tiny limit leaves room for a few clients
  return std::max(kFloor, std::min(preferred, quarter));
}

// A descriptor kept in reserve, given up for a moment when the process has no other one left,
// so that a pending connection can be taken off the backlog and closed instead of staying there
// (its client waiting forever, the listener readable forever).
struct DescriptorReserve {
  std::mutex mu;
  sys::UniqueFd fd;  // guarded by mu
};

DescriptorReserve& Reserve() {
  static NoDestructor<DescriptorReserve> reserve;
  return *reserve;
}

// The reserve is given back when the library is unloaded (or the process exits), so that
// loading and unloading it leaves no descriptor behind.
struct ReleaseReserveAtUnload {
  ~ReleaseReserveAtUnload() {
    DescriptorReserve& r = Reserve();
    std::lock_guard lock(r.mu);
    r.fd.reset();
  }
} release_reserve_at_unload;

// Refuses the oldest pending connection of a listener while out of descriptors.
void RefuseOne(int listenFd) {
  DescriptorReserve& r = Reserve();
  std::lock_guard lock(r.mu);
  if (!r.fd) return;
  r.fd.reset();
  (void)sys::unix_socket::Accept(listenFd);  // closed at once
  if (auto fd = sys::Open("/dev/null", O_RDONLY)) r.fd = std::move(*fd);
}

bool SameUser(int fd, pid_t* pid) {
  const auto peer = sys::unix_socket::PeerCredentials(fd);
  if (!peer || peer->uid != sys::EffectiveUserId()) return false;
  *pid = peer->pid;
  return true;
}

}  // namespace

sys::Result<void> PrepareDescriptorReserve() {
  DescriptorReserve& r = Reserve();
  std::lock_guard lock(r.mu);
  if (r.fd) return {};
  auto fd = sys::Open("/dev/null", O_RDONLY);
  if (!fd) return fd.error();
  r.fd = std::move(*fd);
  return {};
}

ConnectionServer::ConnectionServer(sys::Epoll& epoll, Handler& handler, std::size_t maxConnections)
    : epoll_(epoll), handler_(handler), maxConnections_(maxConnections) {}

ConnectionServer::~ConnectionServer() = default;

sys::Result<void> ConnectionServer::AddListener(sys::UniqueFd listener, std::shared_ptr<Window> window) {
  const std::uint64_t key = nextKey_++;
  if (auto added = epoll_.Add(listener.get(), EPOLLIN, key); !added) return added;
  listeners_.emplace(key, Listener{std::move(listener), std::move(window)});
  return {};
}

void ConnectionServer::RemoveWindow(HWND hwnd) {
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    if (it->second.window->hwnd == hwnd) {
      epoll_.Remove(it->second.fd.get());
      it = listeners_.erase(it);
    } else {
      ++it;
    }
  }
  // In place, allocating nothing: this also runs as a thread ends, when memory may be out.
  for (auto it = connections_.begin(); it != connections_.end();) {
    const auto key = it->first;
    const bool doomed = it->second->hwnd() == hwnd;
    ++it;  // Close erases only `key`, which leaves `it` valid
    if (doomed) Close(key);
  }
}

void ConnectionServer::Clear() {
  for (const auto& [key, c] : connections_) epoll_.Remove(c->fd());
  for (const auto& [key, l] : listeners_) epoll_.Remove(l.fd.get());
  connections_.clear();
  listeners_.clear();
}

void ConnectionServer::HandleEvent(const epoll_event& event) {
  const std::uint64_t key = event.data.u64;
  if (listeners_.count(key) != 0) {
    Accept(key);
  } else {
    Serve(key, event.events);
  }
}

void ConnectionServer::Accept(std::uint64_t key) {
  for (int i = 0; i < kAcceptsPerEvent; ++i) {
    auto it = listeners_.find(key);
    if (it == listeners_.end()) return;
    auto fd = sys::unix_socket::Accept(it->second.fd.get());
    if (!fd) {
      if (fd.error().IsOutOfDescriptors()) {
        RefuseOne(it->second.fd.get());
        continue;
      }
      return;  // EAGAIN: nothing more pending; anything else: try again on the next event
    }
    pid_t peerPid = 0;
    if (!SameUser(fd->get(), &peerPid)) continue;  // another user: refused by closing
    if (connections_.size() >= ConnectionCap(maxConnections_)) EvictIdleConnection();
    const std::uint64_t cid = nextKey_++;
    if (!epoll_.Add(fd->get(), EPOLLIN, cid)) continue;  // closed: the client sees the end
    auto c = std::make_unique<ClientConnection>(std::move(*fd), it->second.window);
    c->lastActive = ++activity_;
    c->peerPid = peerPid;
    connections_.emplace(cid, std::move(c));
  }
}

// Makes room by closing a connection with nothing in flight (see CloseBefore).
void ConnectionServer::EvictIdleConnection() {
  auto victim = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    const ClientConnection& c = *it->second;
    if (c.busy || c.HasWorkInFlight() || c.watch) continue;  // a monitor is never idle
    if (victim == connections_.end() || c.CloseBefore(*victim->second)) victim = it;
  }
  if (victim != connections_.end()) Close(victim->first);
}

void ConnectionServer::Serve(std::uint64_t key, std::uint32_t events) {
  auto it = connections_.find(key);
  if (it == connections_.end()) return;  // closed earlier in this batch of events
  ClientConnection& c = *it->second;
  if (c.busy) {
    // The handler re-entered us while this connection's frames run: hear it again afterwards.
    if (c.armed != 0) {
      (void)epoll_.Modify(c.fd(), 0, key);
      c.armed = 0;
    }
    return;
  }
  c.lastActive = ++activity_;
  if (events & EPOLLERR) return Close(key);
  if (c.HasQueuedReplies() && !c.Flush() && c.broken()) return Close(key);
  if (!c.HasQueuedReplies() && (events & (EPOLLIN | EPOLLHUP))) {
    if (c.ReadSome() == ClientConnection::ReadResult::Closed && c.broken()) return Close(key);
  }
  if (!c.HasQueuedReplies()) {
    c.busy = true;
    try {
      handler_.ServeFrames(c);
    } catch (...) {
      c.busy = false;
      Close(key);  // its sender must not wait for a reply that will never come
      throw;
    }
    c.busy = false;
  }
  // The frames may have run procedures that destroyed the window: look again.
  it = connections_.find(key);
  if (it == connections_.end()) return;
  ClientConnection& after = *it->second;
  if (after.HasQueuedReplies()) after.Flush();  // replies to the frames before a bad one go out too
  const bool finished = after.peerClosed() && !after.HasQueuedReplies();
  if (after.closeRequested || after.broken() || finished) return Close(key);
  if (after.armed != after.Interest()) {
    if (!epoll_.Modify(after.fd(), after.Interest(), key)) return Close(key);
    after.armed = after.Interest();
  }
}

void ConnectionServer::Close(std::uint64_t key) {
  auto it = connections_.find(key);
  if (it == connections_.end()) return;
  if (it->second->busy) {
    it->second->closeRequested = true;
    return;
  }
  epoll_.Remove(it->second->fd());
  connections_.erase(it);
}

}  // namespace ketra::rt

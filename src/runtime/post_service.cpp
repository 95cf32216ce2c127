#include "runtime/post_service.h"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>

#include <array>
#include <cerrno>

#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/no_destructor.h"
#include "runtime/thread_queue.h"
#include "runtime/window.h"
#include "runtime/window_messages.h"
#include "runtime/window_registry.h"

namespace ketra::rt {

namespace {
constexpr std::uint64_t kListenerBit = std::uint64_t{1} << 63;
constexpr std::size_t kMaxConnections = 1024;
constexpr int kAcceptsPerEvent = 32;
wire::Reply Enqueue(const wire::Request& request, Window* window, HWND connectedTo) {
  wire::Reply reply{request.seq, request.hwnd, ERROR_SUCCESS, 0};
  if (window == nullptr || request.hwnd != connectedTo || !window->alive.load(std::memory_order_acquire) ||
      !window->takesPosts.load(std::memory_order_acquire)) {
    reply.status = ERROR_INVALID_WINDOW_HANDLE;
    return reply;
  }
  MSG m{};
  m.hwnd = request.hwnd;
  m.message = request.msg;
  m.wParam = request.wParam;
  m.lParam = request.lParam;
  m.time = GetTickCount();
  DWORD error = ERROR_SUCCESS;
  if (!window->owner->Post(m, &error)) reply.status = error;
  return reply;
}

}  // namespace

PostService& PostService::Instance() {
  static NoDestructor<PostService> service;
  return *service;
}

bool PostService::AddWindow(HWND hwnd, UniqueFd listener) {
  std::lock_guard lock(mu_);
  if (!started_) {
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_) return false;
    // The service thread lives as long as the process; it blocks every signal so that signal
    // handling stays with the program's own threads.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, nullptr,
        [](void* self) -> void* {
          static_cast<PostService*>(self)->Run();
          return nullptr;
        },
        this);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0) return false;
    pthread_detach(thread);
    started_ = true;
  }
  const std::uint64_t id = kListenerBit | nextId_++;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = id;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener.get(), &ev) != 0) return false;
  listeners_.emplace(id, Listener{std::move(listener), hwnd});
  return true;
}

void PostService::RemoveWindow(HWND hwnd) {
  std::lock_guard lock(mu_);
  if (!started_) return;
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    if (it->second.hwnd == hwnd) {
      ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.fd.get(), nullptr);
      it = listeners_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->second->hwnd() == hwnd) {
      ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second->fd(), nullptr);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void PostService::Run() {
  std::array<epoll_event, 64> events{};
  for (;;) {
    const int n = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), -1);
    if (n < 0) continue;  // EINTR
    std::lock_guard lock(mu_);
    for (int i = 0; i < n; ++i) {
      HandleEvent(events[static_cast<std::size_t>(i)].data.u64, events[static_cast<std::size_t>(i)].events);
    }
  }
}

void PostService::HandleEvent(std::uint64_t id, std::uint32_t events) {
  if (!(id & kListenerBit)) {
    Serve(id, events);
    return;
  }
  for (int i = 0; i < kAcceptsPerEvent; ++i) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    bool again = false;
    UniqueFd fd = AcceptSameUser(it->second.fd.get(), &again);
    if (!again) return;
    if (!fd) continue;
    if (connections_.size() >= ConnectionCap(kMaxConnections)) EvictIdleConnection();
    const std::uint64_t cid = nextId_++;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = cid;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd.get(), &ev) != 0) continue;
    auto connection = std::make_unique<ClientConnection>(std::move(fd), it->second.hwnd);
    connection->lastActive = ++activity_;
    connections_.emplace(cid, std::move(connection));
  }
}

// Makes room by closing a connection with nothing in flight (see CloseBefore).
void PostService::EvictIdleConnection() {
  auto victim = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->second->HasWorkInFlight()) continue;
    if (victim == connections_.end() || it->second->CloseBefore(*victim->second)) victim = it;
  }
  if (victim != connections_.end()) Close(victim->first);
}

void PostService::Serve(std::uint64_t id, std::uint32_t events) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  ClientConnection& c = *it->second;
  c.lastActive = ++activity_;
  if (events & EPOLLERR) return Close(id);
  if (c.HasQueuedReplies() && !c.Flush() && c.broken()) return Close(id);
  if (!c.HasQueuedReplies() && (events & (EPOLLIN | EPOLLHUP))) {
    if (c.ReadSome() == ClientConnection::ReadResult::Closed && c.broken()) return Close(id);
  }
  // Every post of this read goes into the queue under one lookup; acknowledgements go out together,
  // and no more is read until they are out, so at most one read's worth of them is ever held.
  if (!c.HasQueuedReplies()) {
    const std::shared_ptr<Window> window = WindowRegistry::Instance().Find(c.hwnd());
    wire::Request request;
    for (;;) {
      const auto next = c.frames().Next(&request);
      if (next == FrameReader::Result::NeedMore) break;
      if (next == FrameReader::Result::Malformed || request.kind != wire::Kind::Post) {
        c.Flush();  // the posts before it are queued: their senders get their acknowledgements
        return Close(id);
      }
      c.QueueReply(Enqueue(request, window.get(), c.hwnd()));
    }
  }
  if (c.HasQueuedReplies() && !c.Flush() && c.broken()) return Close(id);
  if (c.peerClosed() && !c.HasQueuedReplies()) return Close(id);
  if (c.armed != c.Interest()) {
    epoll_event ev{};
    ev.events = c.Interest();
    ev.data.u64 = id;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, c.fd(), &ev);
    c.armed = ev.events;
  }
}

void PostService::Close(std::uint64_t id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second->fd(), nullptr);
  connections_.erase(it);
}

}  // namespace ketra::rt

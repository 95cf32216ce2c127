#include "runtime/post_service.h"

#include <pthread.h>
#include <signal.h>

#include <array>

#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/monitor_attach.h"
#include "runtime/no_destructor.h"
#include "runtime/thread_queue.h"
#include "runtime/watched_call.h"
#include "runtime/window.h"
#include "runtime/window_messages.h"

namespace ketra::rt {

namespace {

constexpr std::size_t kMaxConnections = 1024;

wire::Reply Enqueue(const wire::Request& request, ClientConnection& c) {
  Window& window = c.window();
  wire::Reply reply{request.seq, request.hwnd, ERROR_SUCCESS, 0};
  if (request.hwnd != window.hwnd || !window.alive.load(std::memory_order_acquire)) {
    reply.status = ERROR_INVALID_WINDOW_HANDLE;
    return reply;
  }
  // Its sender has given up and reported a time-out: queuing it now (say, after this process was
  // stopped and resumed) would deliver a message its sender was told was never queued.
  if (WireDeadlinePassed(request.deadline)) {
    reply.status = ERROR_TIMEOUT;
    return reply;
  }
  MSG m{};
  m.hwnd = request.hwnd;
  m.message = request.msg;
  m.wParam = request.wParam;
  m.lParam = request.lParam;
  m.time = GetTickCount();
  // The name while the sender is surely still there; unwatched, nobody needs it.
  const MessageOrigin origin = OriginOf(c, request.broadcast, /*isSend=*/false, /*named=*/window.monitors.Active());
  DWORD error = ERROR_SUCCESS;
  if (!window.owner->Post(m, &error, origin)) reply.status = error;
  return reply;
}

}  // namespace

PostService& PostService::Instance() {
  static NoDestructor<PostService> service;
  return *service;
}

sys::Result<void> PostService::Start() {
  auto epoll = sys::Epoll::Create();
  if (!epoll) return epoll.error();
  epoll_.emplace(std::move(*epoll));
  server_.emplace(*epoll_, static_cast<ConnectionServer::Handler&>(*this), kMaxConnections);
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
  if (rc != 0) {
    server_.reset();
    epoll_.reset();
    return sys::Error(rc);
  }
  pthread_detach(thread);
  return {};
}

sys::Result<void> PostService::AddWindow(const std::shared_ptr<Window>& window, sys::UniqueFd listener) {
  std::lock_guard lock(mu_);
  if (!server_) {
    if (auto started = Start(); !started) return started;
  }
  return server_->AddListener(std::move(listener), window);
}

void PostService::RemoveWindow(HWND hwnd) {
  std::lock_guard lock(mu_);
  if (server_) server_->RemoveWindow(hwnd);
}

void PostService::Run() {
  std::array<epoll_event, 64> events{};
  for (;;) {
    // Only a broken epoll set could fail here (EBADF, EINVAL), which nothing can mend; the
    // thread then blocks for good instead of spinning, and posts are refused by the time-outs
    // of their clients.
    const auto n = epoll_->Wait(events, sys::Deadline::Never());
    if (!n) {
      pause();
      continue;
    }
    std::lock_guard lock(mu_);
    for (int i = 0; i < *n; ++i) server_->HandleEvent(events[static_cast<std::size_t>(i)]);
  }
}

// Every post of this read goes into the queue under one lookup; acknowledgements go out together,
// and no more is read until they are out, so at most one read's worth of them is ever held.
void PostService::ServeFrames(ClientConnection& c) {
  wire::Request request;
  for (;;) {
    const auto next = c.frames().Next(&request);
    if (next == FrameReader::Result::NeedMore) return;
    // Only a connection's first frame may make it a monitor. The greeting goes out on the
    // monitor's own descriptor and could pass a reply still queued here; and what a WATCH does
    // must not depend on whether the replies before it have gone out yet.
    if (next == FrameReader::Result::Frame && request.kind == wire::Kind::Watch && !c.watch && !c.Answered()) {
      ServeWatch(c, request);
      continue;
    }
    // A watching connection takes nothing more: whatever its peer writes is misbehaviour.
    if (next == FrameReader::Result::Malformed || request.kind != wire::Kind::Post || c.watch) {
      c.closeRequested = true;  // the posts before it are queued: their senders get their acknowledgements
      return;
    }
    c.QueueReply(Enqueue(request, c));
  }
}

}  // namespace ketra::rt

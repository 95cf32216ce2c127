#include "runtime/post/post_service.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <new>

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/base/fork_steps.h"
#include "runtime/post/monitor_attach.h"
#include "runtime/base/no_destructor.h"
#include "runtime/queue/thread_queue.h"
#include "runtime/queue/watched_call.h"
#include "runtime/window/window.h"
#include "sys/background_thread.h"
#include "sys/system.h"
#include "sys/wake_fd.h"

namespace ketra::rt {

namespace {

constexpr std::size_t kMaxConnections = 1024;

wire::Reply Enqueue(const wire::Request& request, ClientConnection& c) {
  Window& window = c.window();
  wire::Reply reply{request.seq, request.hwnd, ERROR_SUCCESS, 0, request.version};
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

// A sender about to send with SMTO_ABORTIFHUNG asks whether the window's owner thread is hung;
// the post service answers it from the owner's queue without waiting for the owner.
wire::Reply AnswerHung(const wire::Request& request, ClientConnection& c) {
  Window& window = c.window();
  wire::Reply reply{request.seq, request.hwnd, ERROR_SUCCESS, 0, request.version};
  if (request.hwnd != window.hwnd || !window.alive.load(std::memory_order_acquire)) {
    reply.status = ERROR_INVALID_WINDOW_HANDLE;
  } else {
    reply.result = window.owner->looks().Hung() ? 1 : 0;
  }
  return reply;
}

}  // namespace

struct PostService::Worker {
  Worker(sys::Epoll e, std::unique_ptr<sys::WakeFd> w, PostService& service)
      : epoll(std::move(e)), wake(std::move(w)), server(epoll, service, kMaxConnections) {}

  sys::Epoll epoll;
  const std::unique_ptr<sys::WakeFd> wake;  // asks the thread to look at `stopping`
  ConnectionServer server;                   // guarded by mu_
  pthread_t thread{};
  bool stopping = false;                     // guarded by mu_
};

namespace {

constexpr std::uint64_t kWakeKey = 0;
static_assert(kWakeKey < ConnectionServer::kFirstKey);

// At dlclose of the library, or at exit: the service thread runs the library's code, so it
// must be gone (joined) before that code is, and its descriptors with it.
struct StopAtUnload {
  ~StopAtUnload() { PostService::Instance().Stop(); }
} stop_at_unload;

}  // namespace

namespace {

NoDestructor<PostService>& Service() {
  static NoDestructor<PostService> service;
  static const bool forkStepAdded = (AddForkStep(ForkStep::kPostService, LockAndRenew<PostService>()), true);
  (void)forkStepAdded;
  return service;
}

}  // namespace

PostService& PostService::Instance() { return *Service(); }

void PostService::RenewInChild() { Service().RenewInChild(); }

PostService::~PostService() = default;

sys::Result<void> PostService::Start() {
  auto epoll = sys::Epoll::Create();
  if (!epoll) return epoll.error();
  auto wake = sys::WakeFd::Create();
  if (!wake) return wake.error();
  if (auto added = epoll->Add((*wake)->fd(), EPOLLIN, kWakeKey); !added) return added;
  auto worker = std::make_unique<Worker>(std::move(*epoll), std::move(*wake), *this);
  // The service thread blocks every signal, so that signal handling stays with the program's
  // own threads.
  auto thread = sys::StartBackgroundThread(
      [](void* w) -> void* {
        auto& self = *static_cast<Worker*>(w);
        Instance().Run(self);
        return nullptr;
      },
      worker.get());
  if (!thread) return thread.error();
  worker->thread = *thread;
  worker_ = std::move(worker);
  return {};
}

sys::Result<void> PostService::AddWindow(const std::shared_ptr<Window>& window, sys::UniqueFd listener) {
  std::unique_lock lock(mu_);
  if (!worker_) {
    if (auto started = Start(); !started) return started;
  }
  sys::Result<void> added = sys::Error(ENOMEM);
  try {
    added = worker_->server.AddListener(std::move(listener), window);
  } catch (const std::bad_alloc&) {
    // added keeps ENOMEM: a worker started for this window alone must not outlive it
  }
  if (!added && worker_->server.ListenerCount() == 0) StopWorker(lock);
  return added;
}

void PostService::RemoveWindow(HWND hwnd) {
  std::unique_lock lock(mu_);
  if (!worker_) return;
  worker_->server.RemoveWindow(hwnd);
  if (worker_->server.ListenerCount() == 0) StopWorker(lock);
}

void PostService::Stop() {
  std::unique_lock lock(mu_);
  if (worker_) StopWorker(lock);
}

// Takes the worker out under the lock (a window made meanwhile starts a new one), then wakes and
// joins its thread without the lock, which the thread needs to see that it must stop. Allocates
// nothing: it runs as threads end.
void PostService::StopWorker(std::unique_lock<std::mutex>& lock) {
  std::unique_ptr<Worker> stopped = std::move(worker_);
  stopped->stopping = true;
  lock.unlock();
  stopped->wake->Wake();
  (void)sys::JoinThread(stopped->thread);  // only fails for a thread that was never started
  // `stopped` goes here: its connections, listeners, wake-up and epoll are closed.
}

void PostService::Run(Worker& worker) {
  std::array<epoll_event, 64> events{};
  for (;;) {
    // Only a broken epoll set could fail here (EBADF, EINVAL), which nothing can mend; the
    // thread then waits for its stop alone instead of spinning, and posts are refused by the
    // time-outs of their clients.
    const auto n = worker.epoll.Wait(events, sys::Deadline::Never());
    if (!n) {
      pollfd wake{worker.wake->fd(), POLLIN, 0};
      (void)sys::Poll({&wake, 1}, sys::Deadline::Never());
      worker.wake->Drain();
    }
    std::lock_guard lock(mu_);
    if (worker.stopping) return;
    for (int i = 0; n && i < *n; ++i) {
      const epoll_event& event = events[static_cast<std::size_t>(i)];
      if (event.data.u64 == kWakeKey) {
        worker.wake->Drain();
      } else {
        worker.server.HandleEvent(event);
      }
    }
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
    const bool served = request.kind == wire::Kind::Post || request.kind == wire::Kind::Hung;
    if (next == FrameReader::Result::Malformed || !served || c.watch) {
      c.closeRequested = true;  // the posts before it are queued: their senders get their acknowledgements
      return;
    }
    c.QueueReply(request.kind == wire::Kind::Hung ? AnswerHung(request, c) : Enqueue(request, c));
  }
}

}  // namespace ketra::rt

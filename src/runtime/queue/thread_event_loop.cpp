#include "runtime/queue/thread_event_loop.h"

#include <poll.h>

#include "runtime/base/caller_ids.h"
#include "runtime/base/errors.h"
#include "runtime/queue/sent_delivery.h"
#include "runtime/window/window.h"
#include "sys/system.h"
#include "sys/wake_fd.h"

namespace ketra::rt {

namespace {

constexpr std::uint64_t kWakeKey = 0;
static_assert(kWakeKey < ConnectionServer::kFirstKey);
// A source's key: its id with the top bit set, far above any key the connection server counts to.
constexpr std::uint64_t kSourceBit = std::uint64_t{1} << 63;

}  // namespace

std::unique_ptr<ThreadEventLoop> ThreadEventLoop::Create(DWORD* error) {
  auto epoll = sys::Epoll::Create();
  if (!epoll) return *error = ErrorFromSystem(epoll.error()), nullptr;
  auto wake = sys::WakeFd::Create();
  if (!wake) return *error = ErrorFromSystem(wake.error()), nullptr;
  if (auto added = epoll->Add((*wake)->fd(), EPOLLIN, kWakeKey); !added) {
    return *error = ErrorFromSystem(added.error()), nullptr;
  }
  auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId(), std::move(*wake));
  return std::make_unique<ThreadEventLoop>(std::move(queue), std::move(*epoll));
}

ThreadEventLoop::ThreadEventLoop(std::shared_ptr<ThreadQueue> queue, sys::Epoll epoll)
    : queue_(std::move(queue)), owner_(queue_->threadId()), epoll_(std::move(epoll)), server_(epoll_) {}

ThreadEventLoop::~ThreadEventLoop() = default;

sys::Result<void> ThreadEventLoop::AddWindow(const std::shared_ptr<Window>& window, sys::UniqueFd listener) {
  KETRA_ASSERT_ON_THREAD(owner_);
  // The room is made first: once the listener is in, nothing may fail for want of memory and
  // leave it serving a window that creation gave up on.
  queue_->ReserveWindow();
  if (auto added = server_.connections().AddListener(std::move(listener), window); !added) return added;
  queue_->AddOwned(window->hwnd);
  return {};
}

void ThreadEventLoop::StopServing(HWND hwnd) { server_.connections().RemoveWindow(hwnd); }

void ThreadEventLoop::StopServingAll() { server_.connections().Clear(); }

bool ThreadEventLoop::Peek(MSG* msg, HWND filter, UINT min, UINT max, UINT removeMsg) {
  KETRA_ASSERT_ON_THREAD(owner_);
  timersToldAt_ = sys::Deadline::Clock::now();
  otherSendsTold_ = false;
  Pump();
  // Records due go out here too: a loop that peeks whenever ReadinessFd is readable never waits
  // in WaitForEvents, and their alarm would keep that descriptor readable.
  if (MonitorRecordFlusher& records = queue_->heldRecords(); records.holding() && records.due().Passed()) {
    records.Flush();
  }
  queue_->sendCallbacks().RunFinished();
  if (queue_->TakePosted(msg, filter, min, max, removeMsg)) return true;
  // Timers only once no posted message (nor WM_QUIT) is there to take.
  return queue_->timers().Take(msg, filter, min, max, (removeMsg & PM_REMOVE) != 0, sys::Deadline::Clock::now());
}

bool ThreadEventLoop::WaitForNewInput(const sys::Deadline& deadline) {
  KETRA_ASSERT_ON_THREAD(owner_);
  SendCallbacks& callbacks = queue_->sendCallbacks();
  if (queue_->HasNewInput() || callbacks.AnyFinished()) return true;
  bool counted = false;
  for (;;) {
    // A timer that comes due is new input too: the wait ends then, and no sooner (no polling).
    const auto timerDue = queue_->timers().NextNewDue();
    if (timerDue && *timerDue <= sys::Deadline::Clock::now()) return true;
    if (!counted) {
      queue_->looks().WaitBegins();  // before the count, so that a test seeing it sees the thread waiting
      queue_->CountBlockingWait();
      counted = true;
    }
    const bool timerFirst = timerDue && (deadline.IsNever() || *timerDue < deadline.when());
    if (WaitForEvents(timerFirst ? sys::Deadline::At(*timerDue) : deadline, callbacks.ReadyFd())) return true;
    if (!timerFirst) return false;
  }
}

bool ThreadEventLoop::WaitForEvents(const sys::Deadline& deadline, int extraFd, int cancelFd) {
  KETRA_ASSERT_ON_THREAD(owner_);
  if (eventIndex_ < eventCount_) return true;
  const WaitingForInput waiting(queue_->looks());
  for (;;) {
    MonitorRecordFlusher& records = queue_->heldRecords();
    if (!records.holding()) return WaitOnce(deadline, extraFd, cancelFd);
    // Monitors' records wait for more to join them, but only until they are due.
    const bool flushFirst = deadline.IsNever() || records.due().when() < deadline.when();
    if (WaitOnce(flushFirst ? records.due() : deadline, extraFd, cancelFd)) return true;
    if (!records.due().Passed()) return false;  // the caller's deadline, or the wait failed
    records.Flush();
    if (deadline.Passed()) return false;
  }
}

bool ThreadEventLoop::WaitOnce(const sys::Deadline& deadline, int extraFd, int cancelFd) {
  if (extraFd < 0 && cancelFd < 0) {
    const auto n = epoll_.Wait(events_, deadline);
    eventIndex_ = 0;
    eventCount_ = n ? *n : 0;
    return eventCount_ > 0;
  }
  pollfd fds[3] = {{epoll_.fd(), POLLIN, 0}};
  std::size_t count = 1;
  for (const int fd : {extraFd, cancelFd}) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  const auto n = sys::Poll(std::span(fds, count), deadline);
  return n && *n > 0;
}

sys::Result<int> ThreadEventLoop::ReadinessFd() {
  KETRA_ASSERT_ON_THREAD(owner_);
  if (readiness_) return readiness_->fd();
  auto timers = queue_->timers().AlarmFd();
  if (!timers) return timers.error();
  auto records = queue_->heldRecords().AlarmFd();
  if (!records) return records.error();
  auto outer = sys::Epoll::Create();
  if (!outer) return outer.error();
  // Nothing reads this set's events (the other loop only polls it), so one key serves all.
  for (const int fd : {epoll_.fd(), *timers, *records, queue_->sendCallbacks().ReadyFd()}) {
    if (fd < 0) continue;  // no callback yet: PrepareCallbacks adds its descriptor
    if (auto added = outer->Add(fd, EPOLLIN, 0); !added) return added.error();
  }
  readiness_.emplace(std::move(*outer));
  queue_->WakeOnOwnPosts();
  return readiness_->fd();
}

sys::Result<void> ThreadEventLoop::PrepareCallbacks() {
  KETRA_ASSERT_ON_THREAD(owner_);
  SendCallbacks& callbacks = queue_->sendCallbacks();
  if (callbacks.ReadyFd() >= 0) return {};
  if (auto made = callbacks.Prepare(); !made) return made;
  if (readiness_) return readiness_->Add(callbacks.ReadyFd(), EPOLLIN, 0);
  return {};
}

sys::Result<void> ThreadEventLoop::AddSource(std::uint64_t id, std::unique_ptr<LoopSource> source) {
  KETRA_ASSERT_ON_THREAD(owner_);
  const int fd = source->fd();
  auto [it, inserted] = sources_.try_emplace(id, std::move(source));
  if (!inserted) return sys::Error(EEXIST);
  if (auto added = epoll_.Add(fd, EPOLLIN, kSourceBit | id); !added) {
    sources_.erase(it);
    return added;
  }
  return {};
}

LoopSource* ThreadEventLoop::FindSource(std::uint64_t id) const {
  KETRA_ASSERT_ON_THREAD(owner_);
  const auto it = sources_.find(id);
  return it == sources_.end() ? nullptr : it->second.get();
}

void ThreadEventLoop::RemoveSource(std::uint64_t id) {
  KETRA_ASSERT_ON_THREAD(owner_);
  const auto it = sources_.find(id);
  if (it == sources_.end()) return;
  epoll_.Remove(it->second->fd());
  sources_.erase(it);
}

std::uint32_t ThreadEventLoop::QueueStatus(std::uint32_t asked) {
  KETRA_ASSERT_ON_THREAD(owner_);
  const auto now = sys::Deadline::Clock::now();
  const ThreadQueue::Kinds kinds = queue_->TakeKinds(asked);
  std::uint32_t held = kinds.held;
  std::uint32_t arrived = kinds.arrived;
  if (queue_->timers().AnyDue(now)) held |= KETRA_QS_TIMER;
  if (queue_->timers().AnyCameDue(timersToldAt_, now)) arrived |= KETRA_QS_TIMER;
  if ((asked & KETRA_QS_TIMER) != 0) timersToldAt_ = now;
  // The events read here are the next Pump's, as a blocking wait's are: nothing is served.
  if (eventIndex_ >= eventCount_) {
    const auto n = epoll_.Wait(events_, sys::Deadline::Immediately());
    eventIndex_ = 0;
    eventCount_ = n ? *n : 0;
  }
  bool otherSends = queue_->sendCallbacks().AnyFinished();
  for (int i = eventIndex_; i < eventCount_ && !otherSends; ++i) {
    const std::uint64_t key = events_[static_cast<std::size_t>(i)].data.u64;
    otherSends = key != kWakeKey && (key & kSourceBit) == 0;
  }
  if (otherSends) {
    held |= KETRA_QS_SENDMESSAGE;
    if (!otherSendsTold_) arrived |= KETRA_QS_SENDMESSAGE;
    if ((asked & KETRA_QS_SENDMESSAGE) != 0) otherSendsTold_ = true;
  }
  return ((held & asked) << 16) | (arrived & asked);
}

void ThreadEventLoop::Pump() {
  KETRA_ASSERT_ON_THREAD(owner_);
  queue_->looks().Looked();
  if (eventIndex_ >= eventCount_) {
    const auto n = epoll_.Wait(events_, sys::Deadline::Immediately());
    eventIndex_ = 0;
    eventCount_ = n ? *n : 0;
  }
  // The index is a member: a procedure that re-enters Pump goes on with the same events.
  while (eventIndex_ < eventCount_) {
    const epoll_event& event = events_[static_cast<std::size_t>(eventIndex_++)];
    if (event.data.u64 == kWakeKey) {
      queue_->wake().Drain();
    } else if ((event.data.u64 & kSourceBit) != 0) {
      // An event of a source dropped earlier in this batch finds nothing.
      const std::uint64_t id = event.data.u64 & ~kSourceBit;
      if (LoopSource* source = FindSource(id); source != nullptr && !source->OnReadable()) RemoveSource(id);
    } else {
      server_.connections().HandleEvent(event);
    }
  }

  DeliverSentMessages();
}

void ThreadEventLoop::DeliverSentMessages() {
  auto batch = queue_->TakeSent();
  if (!batch) return;
  while (!batch->empty()) {
    auto sent = std::move(batch->front());
    batch->pop_front();
    try {
      DeliverSent(*sent, queue_->threadId());
    } catch (...) {
      // The procedure threw: the rest still belong to their senders; hand them to the next Pump.
      queue_->ReturnSent(*batch);
      throw;
    }
  }
}

}  // namespace ketra::rt

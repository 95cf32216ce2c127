#include "runtime/thread_queue.h"

#include <poll.h>

#include <algorithm>
#include <new>

#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/frame.h"
#include "runtime/handle_space.h"
#include "runtime/no_destructor.h"
#include "runtime/post_service.h"
#include "runtime/thread_end_state.h"
#include "runtime/watched_call.h"
#include "runtime/window.h"
#include "runtime/window_messages.h"
#include "runtime/window_registry.h"
#include "sys/futex.h"
#include "sys/system.h"

namespace ketra::rt {

namespace {

constexpr std::uint64_t kWakeKey = 0;
static_assert(kWakeKey < ConnectionServer::kFirstKey);
// Connections a queue keeps at most; beyond, the least recently active idle one makes room, so a
// client hoarding connections cannot lock out the others.
constexpr std::size_t kMaxConnections = 512;

// The calling thread's queue. The holder closes it when the thread ends, so that senders waiting
// for this thread fail instead of hanging and its windows vanish from the session.
// Owned by the thread, through ThreadEndState.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) queue->Close();
  }
};
using CurrentQueue = ThreadEndState<QueueHolder>;

// Fails a sent message whose window is gone before it started; one already started finishes.
void FailUnstarted(SentMessage& sent) {
  std::uint32_t expected = SentMessage::Pending;
  if (!sent.state.compare_exchange_strong(expected, SentMessage::Running)) return;
  sent.error = ERROR_INVALID_WINDOW_HANDLE;
  sent.state.store(SentMessage::Failed, std::memory_order_release);
  sys::futex::WakeAll(&sent.state);
  if (auto q = sent.senderQueue.lock()) q->Wake();
}

std::shared_ptr<ThreadQueue> MakeQueue(DWORD* error) {
  auto epoll = sys::Epoll::Create();
  if (!epoll) return *error = ErrorFromSystem(epoll.error()), nullptr;
  auto wake = sys::WakeFd::Create();
  if (!wake) return *error = ErrorFromSystem(wake.error()), nullptr;
  if (auto added = epoll->Add((*wake)->fd(), EPOLLIN, kWakeKey); !added) {
    return *error = ErrorFromSystem(added.error()), nullptr;
  }
  return std::make_shared<ThreadQueue>(GetCurrentThreadId(), std::move(*epoll), std::move(*wake));
}

}  // namespace

std::shared_ptr<ThreadQueue> ThreadQueue::Current(DWORD* error) {
  QueueHolder* holder = CurrentQueue::Get(error);
  if (holder == nullptr) return nullptr;
  if (!holder->queue) {
    auto queue = MakeQueue(error);
    if (!queue) return nullptr;
    holder->queue = std::move(queue);
    WindowRegistry::Instance().AddQueue(holder->queue->threadId(), holder->queue);
  }
  return holder->queue;
}

ThreadQueue* ThreadQueue::CurrentIfAny() {
  QueueHolder* holder = CurrentQueue::IfAny();
  return holder != nullptr ? holder->queue.get() : nullptr;
}

void ThreadQueue::ForgetCurrentInChild() { CurrentQueue::ForgetInChild(); }

ThreadQueue::ThreadQueue(DWORD threadId, sys::Epoll epoll, std::unique_ptr<sys::WakeFd> wake)
    : threadId_(threadId),
      owner_(threadId),
      epoll_(std::move(epoll)),
      wake_(std::move(wake)),
      server_(epoll_, *this, kMaxConnections) {}

ThreadQueue::~ThreadQueue() = default;

// --- any thread ------------------------------------------------------------------------------

bool ThreadQueue::Post(const MSG& msg, DWORD* error, const MessageOrigin& origin) {
  {
    std::lock_guard lock(mu_);
    const auto named = [&](const std::vector<HWND>& list) {
      return std::find(list.begin(), list.end(), msg.hwnd) != list.end();
    };
    if (closed_ || (msg.hwnd != 0 && (!named(owned_) || named(refusingPosts_)))) {
      *error = msg.hwnd != 0 ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID;
      return false;
    }
    if (posted_.size() >= kPostedQuota) {
      *error = ERROR_NOT_ENOUGH_QUOTA;
      return false;
    }
    posted_.push_back(QueuedPost{msg, origin});
    newInput_ = true;
  }
  if (!owner_.OnOwnerThread()) Wake();
  return true;
}

bool ThreadQueue::EnqueueSend(const std::shared_ptr<SentMessage>& sent, DWORD* error) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || std::find(owned_.begin(), owned_.end(), sent->hwnd) == owned_.end()) {
      *error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    sent_.push_back(sent);
    newInput_ = true;
  }
  Wake();
  return true;
}

void ThreadQueue::RefusePosts(HWND hwnd) {
  std::lock_guard lock(mu_);
  if (std::find(refusingPosts_.begin(), refusingPosts_.end(), hwnd) == refusingPosts_.end()) {
    refusingPosts_.push_back(hwnd);
  }
}

std::size_t ThreadQueue::WaitingSends() const {
  std::lock_guard lock(mu_);
  return sent_.size();
}

// --- owner thread ----------------------------------------------------------------------------

sys::Result<void> ThreadQueue::AddWindow(const std::shared_ptr<Window>& window, sys::UniqueFd listener) {
  KETRA_ASSERT_ON_THREAD(owner_);
  {
    // The room is made first: once the listener is in, nothing may fail for want of memory and
    // leave it serving a window that creation gave up on.
    std::lock_guard lock(mu_);
    if (owned_.size() == owned_.capacity()) owned_.reserve(owned_.capacity() * 2 + 4);
  }
  if (auto added = server_.AddListener(std::move(listener), window); !added) return added;
  std::lock_guard lock(mu_);
  owned_.push_back(window->hwnd);  // within the capacity made above: allocates nothing
  return {};
}

void ThreadQueue::RemoveWindow(HWND hwnd) {
  KETRA_ASSERT_ON_THREAD(owner_);
  auto& registry = WindowRegistry::Instance();
  if (auto w = registry.Find(hwnd)) w->alive.store(false, std::memory_order_release);
  registry.Remove(hwnd);
  // The name goes first, then the listeners: no client can find a half-dead window.
  handles::Withdraw(hwnd);
  PostService::Instance().RemoveWindow(hwnd);

  {
    // Failing a sender only wakes it (no lock of ours, no allocation), so it is done in place:
    // this also runs as the thread ends, when memory may have run out.
    std::lock_guard lock(mu_);
    owned_.erase(std::remove(owned_.begin(), owned_.end(), hwnd), owned_.end());
    refusingPosts_.erase(std::remove(refusingPosts_.begin(), refusingPosts_.end(), hwnd), refusingPosts_.end());
    posted_.erase(
        std::remove_if(posted_.begin(), posted_.end(), [hwnd](const QueuedPost& p) { return p.msg.hwnd == hwnd; }),
        posted_.end());
    for (auto it = sent_.begin(); it != sent_.end();) {
      if ((*it)->hwnd == hwnd) {
        FailUnstarted(**it);
        it = sent_.erase(it);
      } else {
        ++it;
      }
    }
  }
  server_.RemoveWindow(hwnd);
}

std::vector<HWND> ThreadQueue::OwnedWindows() const {
  std::lock_guard lock(mu_);
  return owned_;
}

void ThreadQueue::PostQuit(int exitCode) {
  KETRA_ASSERT_ON_THREAD(owner_);
  quitPending_ = true;
  quitCode_ = exitCode;
  std::lock_guard lock(mu_);
  newInput_ = true;
}

bool ThreadQueue::Peek(MSG* msg, HWND filter, UINT min, UINT max, UINT removeMsg) {
  KETRA_ASSERT_ON_THREAD(owner_);
  Pump();
  std::lock_guard lock(mu_);
  newInput_ = false;
  for (auto it = posted_.begin(); it != posted_.end(); ++it) {
    const MSG& m = it->msg;
    if (filter == HWND_THREAD_MESSAGES ? m.hwnd != 0 : filter != 0 && m.hwnd != filter) continue;
    const bool anyNumber = min == 0 && max == 0;
    if (!anyNumber && m.message != WM_QUIT && (m.message < min || m.message > max)) continue;
    *msg = m;
    if (removeMsg & PM_REMOVE) {
      lastRemoved_ = *it;
      posted_.erase(it);
    }
    return true;
  }
  if (quitPending_) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(quitCode_);
    msg->time = GetTickCount();
    if (removeMsg & PM_REMOVE) quitPending_ = false;
    return true;
  }
  return false;
}

MessageOrigin ThreadQueue::OriginOfRemoved(const MSG& msg) const {
  KETRA_ASSERT_ON_THREAD(owner_);
  const MSG& last = lastRemoved_.msg;
  const bool same = last.hwnd == msg.hwnd && last.message == msg.message && last.wParam == msg.wParam &&
                    last.lParam == msg.lParam && last.time == msg.time;
  return same ? lastRemoved_.origin : MessageOrigin{};
}

bool ThreadQueue::WaitForNewInput(const sys::Deadline& deadline) {
  KETRA_ASSERT_ON_THREAD(owner_);
  {
    std::lock_guard lock(mu_);
    if (newInput_) return true;
  }
  blockingWaits_.fetch_add(1, std::memory_order_release);
  sys::futex::WakeAll(&blockingWaits_);  // for a test's WaitForBlockingWaitsOtherThan; we sleep next anyway
  return WaitForEvents(deadline);
}

bool ThreadQueue::WaitForBlockingWaitsOtherThan(std::uint32_t seen, const sys::Deadline& deadline) const {
  while (blockingWaits_.load(std::memory_order_acquire) == seen) {
    if (!sys::futex::Wait(blockingWaits_, seen, deadline)) return false;
  }
  return true;
}

bool ThreadQueue::WaitForEvents(const sys::Deadline& deadline, int extraFd, int cancelFd) {
  KETRA_ASSERT_ON_THREAD(owner_);
  if (eventIndex_ < eventCount_) return true;
  for (;;) {
    if (heldRecords_.empty()) return WaitOnce(deadline, extraFd, cancelFd);
    // Monitors' records wait for more to join them, but only until flushRecordsBy_.
    const bool flushFirst = deadline.IsNever() || flushRecordsBy_.when() < deadline.when();
    if (WaitOnce(flushFirst ? flushRecordsBy_ : deadline, extraFd, cancelFd)) return true;
    if (!flushRecordsBy_.Passed()) return false;  // the caller's deadline, or the wait failed
    FlushMonitorRecords();
    if (deadline.Passed()) return false;
  }
}

bool ThreadQueue::WaitOnce(const sys::Deadline& deadline, int extraFd, int cancelFd) {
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

void ThreadQueue::HoldMonitorRecords(HWND hwnd) {
  KETRA_ASSERT_ON_THREAD(owner_);
  // New records while the retries for a stalled monitor have grown long: the monitor may read
  // again, and these should not wait a second for it.
  if (heldRecords_.empty() || flushRetry_ > MonitorList::kHoldLimit) {
    flushRetry_ = MonitorList::kHoldLimit;
    flushRecordsBy_ = sys::Deadline::After(flushRetry_);
  }
  if (std::find(heldRecords_.begin(), heldRecords_.end(), hwnd) == heldRecords_.end()) heldRecords_.push_back(hwnd);
}

void ThreadQueue::FlushMonitorRecords() {
  // By handle: a window destroyed meanwhile sent what it held as it went.
  std::vector<HWND> stillHeld;
  for (const HWND hwnd : heldRecords_) {
    auto window = WindowRegistry::Instance().Find(hwnd);
    if (window && window->monitors.Flush()) stillHeld.push_back(hwnd);
  }
  heldRecords_.swap(stillHeld);
  if (heldRecords_.empty()) {
    flushRecordsBy_ = sys::Deadline::Never();
    return;
  }
  // A stalled monitor: its records go once it reads again, looked for less and less often.
  constexpr std::chrono::milliseconds kLongestRetry{1000};
  flushRetry_ = std::min(flushRetry_ * 2, kLongestRetry);
  flushRecordsBy_ = sys::Deadline::After(flushRetry_);
}

void ThreadQueue::Pump() {
  KETRA_ASSERT_ON_THREAD(owner_);
  if (eventIndex_ >= eventCount_) {
    const auto n = epoll_.Wait(events_, sys::Deadline::Immediately());
    eventIndex_ = 0;
    eventCount_ = n ? *n : 0;
  }
  // The index is a member: a procedure that re-enters Pump goes on with the same events.
  while (eventIndex_ < eventCount_) {
    const epoll_event& event = events_[static_cast<std::size_t>(eventIndex_++)];
    if (event.data.u64 == kWakeKey) {
      wake_->Drain();
    } else {
      server_.HandleEvent(event);
    }
  }

  std::unique_lock lock(mu_);
  if (sent_.empty()) return;
  // Built only when there is something to take: an empty deque still allocates, and most pumps
  // find nothing sent from other threads of this process.
  std::deque<std::shared_ptr<SentMessage>> batch;
  batch.swap(sent_);
  lock.unlock();
  while (!batch.empty()) {
    auto sent = std::move(batch.front());
    batch.pop_front();
    try {
      DeliverSent(*sent);
    } catch (...) {
      // The procedure threw: the rest still belong to their senders; hand them to the next Pump.
      lock.lock();
      sent_.insert(sent_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
      throw;
    }
  }
}

void ThreadQueue::DeliverSent(SentMessage& sent) {
  std::uint32_t expected = SentMessage::Pending;
  if (!sent.state.compare_exchange_strong(expected, SentMessage::Running, std::memory_order_acq_rel)) {
    return;  // withdrawn by its sender's time-out
  }
  auto finish = [&sent](std::uint32_t state) {
    sent.state.store(state, std::memory_order_release);
    sys::futex::WakeAll(&sent.state);
    if (auto q = sent.senderQueue.lock()) q->Wake();
  };
  auto window = WindowRegistry::Instance().Find(sent.hwnd);
  if (!window || !window->alive.load(std::memory_order_acquire) || window->ownerThreadId != threadId_) {
    sent.error = ERROR_INVALID_WINDOW_HANDLE;
    finish(SentMessage::Failed);
    return;
  }
  try {
    sent.result = CallProcedure(*window, sent.msg, sent.wParam, sent.lParam, /*isSend=*/true,
                                [] { return MessageOrigin{}; });
  } catch (...) {
    sent.error = ERROR_INVALID_WINDOW_HANDLE;
    finish(SentMessage::Failed);
    throw;
  }
  finish(SentMessage::Done);
}

// Sent messages from other processes: every whole request on the connection, one at a time,
// each reply written before the next frame runs.
void ThreadQueue::ServeFrames(ClientConnection& c) {
  Window& window = c.window();
  wire::Request request;
  while (!c.closeRequested && !c.HasQueuedReplies()) {
    const auto next = c.frames().Next(&request);
    if (next == FrameReader::Result::NeedMore) break;
    if (next == FrameReader::Result::Malformed || request.kind != wire::Kind::Send) {
      c.closeRequested = true;  // posts travel on the window's .post socket, never here
      break;
    }
    wire::Reply reply{request.seq, request.hwnd, ERROR_SUCCESS, 0};
    if (request.hwnd != window.hwnd || !window.alive.load(std::memory_order_acquire)) {
      reply.status = ERROR_INVALID_WINDOW_HANDLE;
    } else if (WireDeadlinePassed(request.deadline)) {
      reply.status = ERROR_TIMEOUT;  // its sender has given up: the message is never delivered
    } else {
      try {
        reply.result = CallProcedure(window, request.msg, request.wParam, request.lParam, /*isSend=*/true,
                                     [&] { return OriginOf(c, request.broadcast, /*isSend=*/true); });
      } catch (...) {
        c.closeRequested = true;  // the sender learns of the failure from the closed connection
        throw;
      }
    }
    c.QueueReply(reply);
    if (!c.Flush()) break;  // the client is not reading: take no more of its frames for now
  }
}

HWND ThreadQueue::AnyOwnedWindow() const {
  std::lock_guard lock(mu_);
  return owned_.empty() ? 0 : owned_.front();
}

// Runs from a thread-local destructor: nothing may escape it, and what must happen (windows
// withdrawn, senders failed) allocates nothing, so it happens even when memory has run out.
void ThreadQueue::Close() noexcept {
  try {
    FlushMonitorRecords();  // what a stalled monitor does not take now goes with its window
  } catch (...) {
    // Out of memory: the held records go with their windows.
  }
  // The thread's windows are destroyed as DestroyWindow would: WM_DESTROY, then WM_NCDESTROY,
  // their last message, where procedures free what they keep for the window.
  while (const HWND hwnd = AnyOwnedWindow()) {
    if (auto w = WindowRegistry::Instance().Find(hwnd); w && w->alive.exchange(false, std::memory_order_acq_rel)) {
      for (const UINT last : {WM_DESTROY, WM_NCDESTROY}) {
        try {
          w->proc.load(std::memory_order_acquire)(hwnd, last, 0, 0);
        } catch (...) {
          // Nobody is left to hear of it: the thread is ending.
        }
      }
    }
    RemoveWindow(hwnd);
  }
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    posted_.clear();
    for (auto& s : sent_) FailUnstarted(*s);
    sent_.clear();
  }
  server_.Clear();
  WindowRegistry::Instance().RemoveQueue(threadId_);
}

}  // namespace ketra::rt

#include "runtime/thread_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/client_connection.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/handle_space.h"
#include "runtime/post_service.h"
#include "runtime/window.h"
#include "runtime/window_messages.h"
#include "runtime/window_registry.h"

namespace ketra::rt {

namespace {

constexpr std::uint64_t kWakeId = 0;
constexpr std::uint64_t kListenerBit = std::uint64_t{1} << 63;
// Connections a queue keeps at most; beyond, the least recently active idle one makes room, so a
// client hoarding connections cannot lock out the others.
constexpr std::size_t kMaxConnections = 512;
// Accepting is bounded per readiness event so that a flood of connections cannot starve messages.
constexpr int kAcceptsPerEvent = 32;

// The calling thread's queue. The holder closes it when the thread ends, so that senders waiting
// for this thread fail instead of hanging and its windows vanish from the session.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) queue->Close();
  }
};
thread_local QueueHolder current_queue;

int TimeoutFor(std::uint64_t deadlineMs) {
  if (deadlineMs == 0) return -1;
  const std::uint64_t now = MonotonicMs();
  if (now >= deadlineMs) return 0;
  return static_cast<int>(std::min<std::uint64_t>(deadlineMs - now, 1u << 30));
}

// Fails a sent message whose window is gone before it started; one already started finishes.
void FailUnstarted(SentMessage& sent) {
  std::uint32_t expected = SentMessage::Pending;
  if (!sent.state.compare_exchange_strong(expected, SentMessage::Running)) return;
  sent.error = ERROR_INVALID_WINDOW_HANDLE;
  sent.state.store(SentMessage::Failed, std::memory_order_release);
  FutexWakeAll(sent.state);
  if (auto q = sent.senderQueue.lock()) q->Wake();
}

}  // namespace

struct ThreadQueue::Connection {
  Connection(UniqueFd fd, std::shared_ptr<Window> w) : io(std::move(fd), w->hwnd), window(std::move(w)) {}
  ClientConnection io;
  std::shared_ptr<Window> window;
  bool busy = false;            // frames of it are being run right now (a procedure may re-enter Pump)
  bool closeRequested = false;  // close once no longer busy
  bool silenced = false;        // epoll interest removed while busy, restored afterwards
};

std::shared_ptr<ThreadQueue> ThreadQueue::Current() {
  if (!current_queue.queue) {
    current_queue.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    WindowRegistry::Instance().AddQueue(current_queue.queue->threadId(), current_queue.queue);
  }
  return current_queue.queue;
}

ThreadQueue* ThreadQueue::CurrentIfAny() { return current_queue.queue.get(); }

ThreadQueue::ThreadQueue(DWORD threadId)
    : threadId_(threadId),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeId;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wakeFd_.get(), &ev);
}

ThreadQueue::~ThreadQueue() = default;

// --- any thread ------------------------------------------------------------------------------

bool ThreadQueue::Post(const MSG& msg, DWORD* error) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || (msg.hwnd != 0 && std::find(owned_.begin(), owned_.end(), msg.hwnd) == owned_.end())) {
      *error = msg.hwnd != 0 ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID;
      return false;
    }
    if (posted_.size() >= kPostedQuota) {
      *error = ERROR_NOT_ENOUGH_QUOTA;
      return false;
    }
    posted_.push_back(msg);
    newInput_ = true;
  }
  if (GetCurrentThreadId() != threadId_) Wake();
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

void ThreadQueue::Wake() {
  // One write per batch of wakes: the owner clears the flag after draining the eventfd.
  if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
  const std::uint64_t one = 1;
  // EAGAIN would mean the counter is saturated, i.e. the fd is readable already: harmless.
  while (::write(wakeFd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// --- owner thread ----------------------------------------------------------------------------

void ThreadQueue::AddWindow(const std::shared_ptr<Window>& window, UniqueFd listener) {
  {
    std::lock_guard lock(mu_);
    owned_.push_back(window->hwnd);
  }
  const std::uint64_t id = kListenerBit | nextId_++;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = id;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener.get(), &ev);
  listeners_.emplace(id, Listener{std::move(listener), window});
}

void ThreadQueue::RemoveWindow(HWND hwnd) {
  auto& registry = WindowRegistry::Instance();
  if (auto w = registry.Find(hwnd)) w->alive.store(false, std::memory_order_release);
  registry.Remove(hwnd);
  // The name goes first, then the listeners: no client can find a half-dead window.
  handles::Withdraw(hwnd);
  PostService::Instance().RemoveWindow(hwnd);

  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(mu_);
    owned_.erase(std::remove(owned_.begin(), owned_.end(), hwnd), owned_.end());
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                  posted_.end());
    for (auto it = sent_.begin(); it != sent_.end();) {
      if ((*it)->hwnd == hwnd) {
        orphans.push_back(std::move(*it));
        it = sent_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : orphans) FailUnstarted(*s);

  for (auto it = listeners_.begin(); it != listeners_.end();) {
    if (it->second.window->hwnd == hwnd) {
      ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.fd.get(), nullptr);
      it = listeners_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<std::uint64_t> doomed;
  for (const auto& [id, c] : connections_) {
    if (c->window->hwnd == hwnd) doomed.push_back(id);
  }
  for (auto id : doomed) CloseConnection(id);
}

std::vector<HWND> ThreadQueue::OwnedWindows() const {
  std::lock_guard lock(mu_);
  return owned_;
}

void ThreadQueue::PostQuit(int exitCode) {
  quitPending_ = true;
  quitCode_ = exitCode;
  std::lock_guard lock(mu_);
  newInput_ = true;
}

bool ThreadQueue::Peek(MSG* msg, HWND filter, UINT min, UINT max, UINT removeMsg) {
  Pump();
  std::lock_guard lock(mu_);
  newInput_ = false;
  for (auto it = posted_.begin(); it != posted_.end(); ++it) {
    if (filter != 0 && it->hwnd != filter) continue;
    const bool anyNumber = min == 0 && max == 0;
    if (!anyNumber && it->message != WM_QUIT && (it->message < min || it->message > max)) continue;
    *msg = *it;
    if (removeMsg & PM_REMOVE) posted_.erase(it);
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

void ThreadQueue::WaitForNewInput() {
  {
    std::lock_guard lock(mu_);
    if (newInput_) return;
  }
  WaitForEvents(0);
}

bool ThreadQueue::WaitForEvents(std::uint64_t deadlineMs, int extraFd) {
  if (eventIndex_ < eventCount_) return true;
  for (;;) {
    const int timeout = TimeoutFor(deadlineMs);
    if (extraFd < 0) {
      const int n = ::epoll_wait(epoll_.get(), events_.data(), static_cast<int>(events_.size()), timeout);
      if (n < 0 && errno == EINTR) continue;
      eventIndex_ = 0;
      eventCount_ = std::max(n, 0);
      return n > 0;
    }
    pollfd fds[2] = {{epoll_.get(), POLLIN, 0}, {extraFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

void ThreadQueue::Pump() {
  if (eventIndex_ >= eventCount_) {
    eventIndex_ = 0;
    eventCount_ = std::max(::epoll_wait(epoll_.get(), events_.data(), static_cast<int>(events_.size()), 0), 0);
  }
  // The index is a member: a procedure that re-enters Pump goes on with the same events.
  while (eventIndex_ < eventCount_) HandleEvent(events_[static_cast<std::size_t>(eventIndex_++)]);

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
    FutexWakeAll(sent.state);
    if (auto q = sent.senderQueue.lock()) q->Wake();
  };
  auto window = WindowRegistry::Instance().Find(sent.hwnd);
  if (!window || !window->alive.load(std::memory_order_acquire) || window->ownerThreadId != threadId_) {
    sent.error = ERROR_INVALID_WINDOW_HANDLE;
    finish(SentMessage::Failed);
    return;
  }
  try {
    sent.result = window->proc.load(std::memory_order_acquire)(sent.hwnd, sent.msg, sent.wParam, sent.lParam);
  } catch (...) {
    sent.error = ERROR_INVALID_WINDOW_HANDLE;
    finish(SentMessage::Failed);
    throw;
  }
  finish(SentMessage::Done);
}

void ThreadQueue::DrainWake() {
  std::uint64_t value = 0;
  // EAGAIN: a previous pass drained it already; the flag below is what matters.
  while (::read(wakeFd_.get(), &value, sizeof value) < 0 && errno == EINTR) {
  }
  wakePending_.store(false, std::memory_order_release);
}

void ThreadQueue::HandleEvent(const epoll_event& event) {
  const std::uint64_t id = event.data.u64;
  if (id == kWakeId) {
    DrainWake();
  } else if (id & kListenerBit) {
    AcceptClients(id);
  } else {
    ServeConnection(id, event.events);
  }
}

void ThreadQueue::AcceptClients(std::uint64_t id) {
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
    auto c = std::make_unique<Connection>(std::move(fd), it->second.window);
    c->io.lastActive = ++activity_;
    connections_.emplace(cid, std::move(c));
  }
}

void ThreadQueue::EvictIdleConnection() {
  auto victim = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    const Connection& c = *it->second;
    if (c.busy || c.io.HasWorkInFlight()) continue;
    if (victim == connections_.end() || c.io.CloseBefore(victim->second->io)) victim = it;
  }
  if (victim != connections_.end()) CloseConnection(victim->first);
}

void ThreadQueue::ServeConnection(std::uint64_t id, std::uint32_t events) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;  // closed earlier in this batch of events
  Connection& c = *it->second;
  if (c.busy) {
    // A procedure re-entered Pump while this connection's frame runs: hear it again afterwards.
    if (!c.silenced) {
      epoll_event ev{};
      ev.data.u64 = id;
      ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, c.io.fd(), &ev);
      c.silenced = true;
    }
    return;
  }
  c.io.lastActive = ++activity_;
  if (events & EPOLLERR) {
    CloseConnection(id);
    return;
  }
  if (c.io.HasQueuedReplies() && !c.io.Flush() && c.io.broken()) {
    CloseConnection(id);
    return;
  }
  if (!c.io.HasQueuedReplies() && (events & (EPOLLIN | EPOLLHUP))) {
    if (c.io.ReadSome() == ClientConnection::ReadResult::Closed && c.io.broken()) {
      CloseConnection(id);
      return;
    }
  }
  try {
    ProcessFrames(c);
  } catch (...) {
    CloseConnection(id);  // its sender must not wait for a reply that will never come
    throw;
  }
  // ProcessFrames may have run procedures that destroyed the window: look again.
  it = connections_.find(id);
  if (it == connections_.end()) return;
  Connection& after = *it->second;
  const bool finished = after.io.peerClosed() && !after.io.HasQueuedReplies();
  if (after.closeRequested || after.io.broken() || finished) {
    CloseConnection(id);
    return;
  }
  epoll_event ev{};
  ev.events = after.io.Interest();
  ev.data.u64 = id;
  if (after.silenced || ev.events != EPOLLIN) {
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, after.io.fd(), &ev);
    after.silenced = ev.events != EPOLLIN;
  }
}

void ThreadQueue::ProcessFrames(Connection& c) {
  c.busy = true;
  struct BusyReset {
    Connection& c;
    ~BusyReset() { c.busy = false; }
  } reset{c};
  wire::Request request;
  while (!c.closeRequested && !c.io.HasQueuedReplies()) {
    const auto next = c.io.frames().Next(&request);
    if (next == FrameReader::Result::NeedMore) break;
    if (next == FrameReader::Result::Malformed || request.kind != wire::Kind::Send) {
      c.closeRequested = true;  // posts travel on the window's .post socket, never here
      break;
    }
    wire::Reply reply{request.seq, request.hwnd, ERROR_SUCCESS, 0};
    if (request.hwnd != c.window->hwnd || !c.window->alive.load(std::memory_order_acquire)) {
      reply.status = ERROR_INVALID_WINDOW_HANDLE;
    } else if (WireDeadlinePassed(request.deadline)) {
      reply.status = ERROR_TIMEOUT;  // its sender has given up: the message is never delivered
    } else {
      try {
        reply.result = c.window->proc.load(std::memory_order_acquire)(request.hwnd, request.msg,
                                                                      request.wParam, request.lParam);
      } catch (...) {
        c.closeRequested = true;  // the sender learns of the failure from the closed connection
        throw;
      }
    }
    c.io.QueueReply(reply);
    if (!c.io.Flush()) break;  // the client is not reading: take no more of its frames for now
  }
}

void ThreadQueue::CloseConnection(std::uint64_t id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  if (it->second->busy) {
    it->second->closeRequested = true;
    return;
  }
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second->io.fd(), nullptr);
  connections_.erase(it);
}

void ThreadQueue::Close() {
  for (HWND hwnd : OwnedWindows()) RemoveWindow(hwnd);
  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    posted_.clear();
    orphans.swap(sent_);
  }
  for (auto& s : orphans) FailUnstarted(*s);
  connections_.clear();
  listeners_.clear();
  WindowRegistry::Instance().RemoveQueue(threadId_);
}

}  // namespace ketra::rt

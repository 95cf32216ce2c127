/*
 * Holds what other threads hand to one owner thread, posted messages and sends, behind a single
 * mutex. Post and EnqueueSend check the window, append and mark the news in one locked step, then
 * wake the owner after unlocking. The owner takes posts singly with TakePosted, which also resets
 * the news, and sends as a whole batch with TakeSent, putting back undelivered ones with
 * ReturnSent. The quit flag, timers and callbacks belong to the owner and are used without the
 * lock.
 */
#include "runtime/queue/thread_queue.h"

#include <algorithm>

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "sys/futex.h"

namespace ketra::rt {

namespace {

// Fails a sent message whose window is gone before it started; one already started finishes.
void FailUnstarted(SentMessage& sent) {
  // Moving the state from Pending to Running claims the message; if it has already left Pending,
  // the exchange fails and nothing here touches it.
  std::uint32_t expected = SentMessage::Pending;
  if (!sent.state.compare_exchange_strong(expected, SentMessage::Running)) return;
  // Written before the release store, so a sender that reads Failed with acquire also sees the
  // error.
  sent.error = ERROR_INVALID_WINDOW_HANDLE;
  sent.state.store(SentMessage::Failed, std::memory_order_release);
  sys::futex::WakeAll(&sent.state);
  // Answered takes no queue's mu_, which matters because ForgetWindow and Close call this while
  // holding their own.
  if (auto q = sent.senderQueue.lock()) q->Answered(sent);
}

}  // namespace

ThreadQueue::ThreadQueue(DWORD threadId, std::unique_ptr<sys::WakeFd> wake)
    : threadId_(threadId), owner_(threadId), wake_(std::move(wake)) {}

ThreadQueue::~ThreadQueue() = default;

// --- any thread ------------------------------------------------------------------------------

bool ThreadQueue::Post(const MSG& msg, DWORD* error, const MessageOrigin& origin) {
  {
    // The checks and the push share one lock, so neither ForgetWindow nor RefusePosts can slip in
    // between them.
    std::lock_guard lock(mu_);
    const auto named = [&](const std::vector<HWND>& list) {
      return std::find(list.begin(), list.end(), msg.hwnd) != list.end();
    };
    if (closed_ || (msg.hwnd != 0 && (!named(owned_) || named(refusingPosts_)))) {
      *error = msg.hwnd != 0 ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID;
      return false;
    }
    // The quota counts the whole queue, not one window. A quit is a flag rather than an entry, so
    // PostQuit works even when the queue is full.
    if (posted_.size() >= kPostedQuota) {
      *error = ERROR_NOT_ENOUGH_QUOTA;
      return false;
    }
    posted_.push_back(QueuedPost{msg, origin});
    newInput_ = true;
    arrivedKinds_ |= KETRA_QS_POSTMESSAGE | KETRA_QS_ALLPOSTMESSAGE;
    postedPassedOver_ = false;
  }
  // The owner posting to itself needs no wake-up, unless an event loop that is not ours watches
  // the descriptor (the post may come from one of its handlers).
  if (!owner_.OnOwnerThread() || ownPostsWake_) Wake();
  return true;
}

bool ThreadQueue::EnqueueSend(const std::shared_ptr<SentMessage>& sent, DWORD* error) {
  {
    // Sends have no quota and ignore refusingPosts_: a window that refuses posts still accepts
    // sends until ForgetWindow removes it from owned_.
    std::lock_guard lock(mu_);
    if (closed_ || std::find(owned_.begin(), owned_.end(), sent->hwnd) == owned_.end()) {
      *error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    sent_.push_back(sent);
    newInput_ = true;
    arrivedKinds_ |= KETRA_QS_SENDMESSAGE;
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

void ThreadQueue::ReserveWindow() {
  KETRA_ASSERT_ON_THREAD(owner_);
  std::lock_guard lock(mu_);
  // Promises room for one window only, so each AddOwned needs its own call before it. A full
  // vector grows from 0 to at least 4, then from 4 to at least 12.
  if (owned_.size() == owned_.capacity()) owned_.reserve(owned_.capacity() * 2 + 4);
}

void ThreadQueue::AddOwned(HWND hwnd) {
  KETRA_ASSERT_ON_THREAD(owner_);
  std::lock_guard lock(mu_);
  owned_.push_back(hwnd);  // within the capacity ReserveWindow made: allocates nothing
}

void ThreadQueue::ForgetWindow(HWND hwnd) {
  KETRA_ASSERT_ON_THREAD(owner_);
  timers_.KillWindow(hwnd);
  // Failing a sender only wakes it (no lock of ours, no allocation), so it is done in place.
  std::lock_guard lock(mu_);
  owned_.erase(std::remove(owned_.begin(), owned_.end(), hwnd), owned_.end());
  refusingPosts_.erase(std::remove(refusingPosts_.begin(), refusingPosts_.end(), hwnd), refusingPosts_.end());
  posted_.erase(
      std::remove_if(posted_.begin(), posted_.end(), [hwnd](const QueuedPost& p) { return p.msg.hwnd == hwnd; }),
      posted_.end());
  // Every send still queued for the window leaves the list, whether or not FailUnstarted could
  // claim it.
  for (auto it = sent_.begin(); it != sent_.end();) {
    if ((*it)->hwnd == hwnd) {
      FailUnstarted(**it);
      it = sent_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<HWND> ThreadQueue::OwnedWindows() const {
  std::lock_guard lock(mu_);
  return owned_;
}

void ThreadQueue::WakeOnOwnPosts() {
  KETRA_ASSERT_ON_THREAD(owner_);
  // A plain bool is enough: Post tests OnOwnerThread first, so other threads never read it.
  ownPostsWake_ = true;
}

void ThreadQueue::PostQuit(int exitCode) {
  KETRA_ASSERT_ON_THREAD(owner_);
  // A second call before WM_QUIT is taken only replaces the code, so one WM_QUIT comes out, with
  // the latest code.
  quitPending_ = true;
  quitCode_ = exitCode;
  {
    std::lock_guard lock(mu_);
    newInput_ = true;
    arrivedKinds_ |= KETRA_QS_POSTMESSAGE | KETRA_QS_ALLPOSTMESSAGE;
    postedPassedOver_ = false;
  }
  if (ownPostsWake_) Wake();  // as for the owner's own posts
}

bool ThreadQueue::TakePosted(MSG* msg, HWND filter, UINT min, UINT max, UINT removeMsg) {
  KETRA_ASSERT_ON_THREAD(owner_);
  std::lock_guard lock(mu_);
  // Cleared even if nothing matches or the message is left in place, so HasNewInput is then false
  // although posts may remain queued.
  newInput_ = false;
  arrivedKinds_ = 0;
  for (auto it = posted_.begin(); it != posted_.end(); ++it) {
    const MSG& m = it->msg;
    if (!WindowFilterMatches(filter, m.hwnd)) continue;
    const bool anyNumber = min == 0 && max == 0;
    // A posted WM_QUIT passes any number range, though not the window filter. With min 5 and max
    // 9, message 10 is skipped and keeps its place.
    if (!anyNumber && m.message != WM_QUIT && (m.message < min || m.message > max)) continue;
    *msg = m;
    if (removeMsg & PM_REMOVE) {
      // Copied before the erase, which ends the life of the entry that `m` refers to.
      lastRemoved_ = *it;
      posted_.erase(it);
    }
    return true;
  }
  // Reached only when no posted message matched. The filter is not applied to the quit flag, so a
  // narrow peek can get WM_QUIT while other posts still wait.
  if (quitPending_) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(quitCode_);
    msg->time = GetTickCount();
    if (removeMsg & PM_REMOVE) quitPending_ = false;
    return true;
  }
  postedPassedOver_ = !posted_.empty();  // only a filter passes over a posted message
  return false;
}

MessageOrigin ThreadQueue::OriginOfRemoved(const MSG& msg) const {
  KETRA_ASSERT_ON_THREAD(owner_);
  const MSG& last = lastRemoved_.msg;
  // Compared by value: a message whose fields were changed after the peek gets the default origin.
  const bool same = last.hwnd == msg.hwnd && last.message == msg.message && last.wParam == msg.wParam &&
                    last.lParam == msg.lParam && last.time == msg.time;
  return same ? lastRemoved_.origin : MessageOrigin{};
}

bool ThreadQueue::HasNewInput() const {
  std::lock_guard lock(mu_);
  return newInput_;
}

ThreadQueue::Kinds ThreadQueue::TakeKinds(std::uint32_t asked) {
  KETRA_ASSERT_ON_THREAD(owner_);
  std::lock_guard lock(mu_);
  Kinds kinds;
  if (!posted_.empty() || quitPending_) {
    kinds.held |= KETRA_QS_ALLPOSTMESSAGE;
    if (!postedPassedOver_) kinds.held |= KETRA_QS_POSTMESSAGE;
  }
  if (!sent_.empty()) kinds.held |= KETRA_QS_SENDMESSAGE;
  // What arrived and has gone again (taken by a peek, its window destroyed) is not news.
  kinds.arrived = arrivedKinds_ & kinds.held;
  // Only the bits asked for are forgotten. Asking for KETRA_QS_SENDMESSAGE alone still reports a
  // new post in `arrived`, and reports it again next time.
  arrivedKinds_ &= ~asked;
  return kinds;
}

std::optional<std::deque<std::shared_ptr<SentMessage>>> ThreadQueue::TakeSent() {
  KETRA_ASSERT_ON_THREAD(owner_);
  std::optional<std::deque<std::shared_ptr<SentMessage>>> batch;
  std::lock_guard lock(mu_);
  // Taking the whole list by swap frees the lock before anything is delivered; sends that arrive
  // meanwhile form the next batch.
  if (sent_.empty()) return batch;
  // Built only when there is something to take: an empty deque still allocates, and most pumps
  // find nothing sent from other threads of this process.
  batch.emplace().swap(sent_);
  return batch;
}

void ThreadQueue::ReturnSent(std::deque<std::shared_ptr<SentMessage>>& rest) {
  std::lock_guard lock(mu_);
  // Put in front to keep the sending order: with B and C returned and D newly arrived, the list
  // becomes B, C, D.
  sent_.insert(sent_.begin(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
}

HWND ThreadQueue::AnyOwnedWindow() const {
  std::lock_guard lock(mu_);
  return owned_.empty() ? 0 : owned_.front();
}

void ThreadQueue::Close() noexcept {
  timers_.Clear();
  sendCallbacks_.Clear();
  std::lock_guard lock(mu_);
  // Set under the same lock that fails the waiting sends, so a concurrent EnqueueSend is either
  // failed below or refused, and no sender is left waiting on a closed queue.
  closed_ = true;
  posted_.clear();
  for (auto& s : sent_) FailUnstarted(*s);
  sent_.clear();
}

void ThreadQueue::CountBlockingWait() {
  blockingWaits_.fetch_add(1, std::memory_order_release);
  sys::futex::WakeAll(&blockingWaits_);  // for a test's WaitForBlockingWaitsOtherThan; we sleep next anyway
}

bool ThreadQueue::WaitForBlockingWaitsOtherThan(std::uint32_t seen, const sys::Deadline& deadline) const {
  // Checked again after each wake-up, since a futex wait can return without the count having
  // changed.
  while (blockingWaits_.load(std::memory_order_acquire) == seen) {
    if (sys::futex::TimedOut(sys::futex::Wait(blockingWaits_, seen, deadline))) return false;
  }
  return true;
}

}  // namespace ketra::rt

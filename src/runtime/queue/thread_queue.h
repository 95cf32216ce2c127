// One message queue per thread that owns a window or pumps messages: the posted messages, the
// messages sent by other threads of this process, the quit flag.
//
// Other threads (and the process's post service) put posted and sent messages into it and wake
// its owner through one WakeFd. The owner takes them out: posted ones with TakePosted, sent ones
// with TakeSent, inside its event loop's Pump (thread_event_loop.h), which also serves the
// windows' sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/monitor/message_origin.h"
#include "runtime/queue/hung_watch.h"
#include "runtime/queue/record_flusher.h"
#include "runtime/queue/send_callbacks.h"
#include "runtime/queue/sent_message.h"
#include "runtime/queue/timer_table.h"
#include "runtime/base/types.h"
#include "sys/deadline.h"
#include "sys/thread_checker.h"
#include "sys/wake_fd.h"

namespace ketra::rt {

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
 public:
  ThreadQueue(DWORD threadId, std::unique_ptr<sys::WakeFd> wake);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  DWORD threadId() const { return threadId_; }

  // --- any thread ---
  // hwnd 0 is a thread message. Fails with ERROR_INVALID_WINDOW_HANDLE if this queue does not own
  // the window (any more), ERROR_NOT_ENOUGH_QUOTA when full.
  bool Post(const MSG& msg, DWORD* error, const MessageOrigin& origin = {});
  bool EnqueueSend(const std::shared_ptr<SentMessage>& sent, DWORD* error);
  // From now on posts to the window fail as for a dead window (see rt::RefusePosts). Decided
  // under the queue's lock, so a post either is queued before the refusal (and so before any
  // WM_QUIT that follows it) or is refused: none is acknowledged and then dropped.
  void RefusePosts(HWND hwnd);
  void Wake() { wake_->Wake(); }
  // Whether the owner still looks at this queue (SMTO_ABORTIFHUNG); the owner marks its looks.
  HungWatch& looks() { return looks_; }
  const HungWatch& looks() const { return looks_; }

  // A message this queue's owner sent has finished: wakes a waiting sender, or signals its callbacks.
  void Answered(const SentMessage& sent) {
    if (sent.withCallback) {
      sendCallbacks_.Signal();
    } else {
      Wake();
    }
  }
  // Test seams: how many sent messages wait for this queue's owner to run them, and how many
  // times the owner has gone to sleep in WaitForNewInput (a test can then act "while it sleeps").
  std::size_t WaitingSends() const;
  std::uint32_t BlockingWaits() const { return blockingWaits_.load(std::memory_order_acquire); }
  // Test seams, to wait on those events rather than spin: the wake's descriptor, readable once
  // anything has arrived that an owner who does not pump has yet to take; and a sleep until
  // BlockingWaits() differs from `seen` (false once the deadline has passed).
  int WakeFd() const { return wake_->fd(); }
  bool WaitForBlockingWaitsOtherThan(std::uint32_t seen, const sys::Deadline& deadline) const;

  // --- owner thread only ---
  sys::WakeFd& wake() { return *wake_; }
  void CountBlockingWait();
  // Makes room for one more window, so that AddOwned cannot fail for want of memory.
  void ReserveWindow();
  void AddOwned(HWND hwnd);
  // The window is gone: its posted messages and timers are dropped and the sends still waiting for it fail.
  // Allocates nothing: it also runs as the thread ends, when memory may have run out.
  void ForgetWindow(HWND hwnd);
  std::vector<HWND> OwnedWindows() const;
  HWND AnyOwnedWindow() const;
  void PostQuit(int exitCode);
  // From now on the owner's own posts and quit wake the queue too: an event loop that is not ours
  // watches its descriptor, and they may come from that loop's handlers.
  void WakeOnOwnPosts();
  // Where `msg` came from if it is the posted message the last TakePosted removed; else from this process.
  MessageOrigin OriginOfRemoved(const MSG& msg) const;
  // Looks at the posted messages (and the quit flag) as PeekMessage does, sent ones left aside;
  // from now on only what arrives later counts as new input.
  bool TakePosted(MSG* msg, HWND filter, UINT min, UINT max, UINT removeMsg);
  // Something arrived since the last TakePosted.
  bool HasNewInput() const;
  // The kinds (KETRA_QS_*) of posted and sent messages held now, and those of them that arrived
  // since the last TakePosted or the last TakeKinds that asked for them; the arrived bits of `asked`
  // are cleared. Sent messages of other processes are not here (they wait on sockets).
  struct Kinds {
    std::uint32_t held = 0;
    std::uint32_t arrived = 0;
  };
  Kinds TakeKinds(std::uint32_t asked);
  // The messages sent from other threads of this process, in order; none (and no allocation) if
  // nothing was sent.
  std::optional<std::deque<std::shared_ptr<SentMessage>>> TakeSent();
  // Sent messages taken but not delivered (a procedure threw): they go first next time.
  void ReturnSent(std::deque<std::shared_ptr<SentMessage>>& rest);
  // The records the windows' monitors hold until this thread sends them.
  MonitorRecordFlusher& heldRecords() { return heldRecords_; }
  // The thread's timers, its windows' and its own (SetTimer).
  TimerTable& timers() { return timers_; }
  // The callbacks of the thread's SendMessageCallback calls.
  SendCallbacks& sendCallbacks() { return sendCallbacks_; }

  // At thread end, once the windows are gone: fails every waiting sender, refuses what comes later.
  void Close() noexcept;

 private:
  const DWORD threadId_;
  const sys::ThreadChecker owner_;
  const std::unique_ptr<sys::WakeFd> wake_;

  mutable std::mutex mu_;
  struct QueuedPost {
    MSG msg;
    MessageOrigin origin;
  };
  std::deque<QueuedPost> posted_;                    // guarded by mu_
  std::deque<std::shared_ptr<SentMessage>> sent_;    // guarded by mu_
  std::vector<HWND> owned_;                          // guarded by mu_: live windows of this queue
  std::vector<HWND> refusingPosts_;                  // guarded by mu_: windows being closed
  bool newInput_ = false;                            // guarded by mu_: arrived since the last Peek
  std::uint32_t arrivedKinds_ = 0;                   // guarded by mu_: KETRA_QS_* since the last look
  // guarded by mu_: a filtered peek found none of the posted messages, so that KETRA_QS_POSTMESSAGE
  // stops showing them (KETRA_QS_ALLPOSTMESSAGE still does) until the next post
  bool postedPassedOver_ = false;
  bool closed_ = false;                              // guarded by mu_
  std::atomic<std::uint32_t> blockingWaits_{0};      // written by the owner, read by tests
  HungWatch looks_;                                  // marked by the owner, read by any thread

  // Owner thread only from here on.
  QueuedPost lastRemoved_;  // for the monitors: the origin of what DispatchMessage gets next
  bool quitPending_ = false;
  bool ownPostsWake_ = false;
  int quitCode_ = 0;
  MonitorRecordFlusher heldRecords_;
  TimerTable timers_;
  SendCallbacks sendCallbacks_;
};

}  // namespace ketra::rt

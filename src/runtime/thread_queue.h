// One message queue per thread that owns a window or pumps messages.
//
// Other threads (and the process's post service) put posted messages and sent messages into
// it and wake its owner through one WakeFd. The owner alone waits on its epoll set: that wake-up,
// and the listening sockets and client connections of its windows, served by a ConnectionServer.
// Sent messages, from threads and from sockets alike, are delivered only inside the owner's Pump
// (PeekMessage, or a send the owner itself waits on).
#pragma once

#include <sys/epoll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/connection_server.h"
#include "runtime/message_origin.h"
#include "runtime/sent_message.h"
#include "runtime/types.h"
#include "sys/deadline.h"
#include "sys/epoll_set.h"
#include "sys/result.h"
#include "sys/thread_checker.h"
#include "sys/unique_fd.h"
#include "sys/wake_fd.h"

namespace ketra::rt {

struct Window;

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue>, private ConnectionServer::Handler {
 public:
  // The calling thread's queue, made on first use; it is closed when the thread ends. Null, with
  // the reason in `error`, if the system refuses what a queue needs (descriptors, memory).
  static std::shared_ptr<ThreadQueue> Current(DWORD* error);
  // The calling thread's queue if it has one.
  static ThreadQueue* CurrentIfAny();
  // In a child made by fork(), on its only thread: the queue copied from the parent's thread is
  // left behind (never closed: closing would withdraw the parent's windows); the next call
  // makes a new one.
  static void ForgetCurrentInChild();

  ThreadQueue(DWORD threadId, sys::Epoll epoll, std::unique_ptr<sys::WakeFd> wake);
  ~ThreadQueue() override;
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
  // Serves the window's sent messages arriving on `listener`.
  sys::Result<void> AddWindow(const std::shared_ptr<Window>& window, sys::UniqueFd listener);
  void RemoveWindow(HWND hwnd);
  std::vector<HWND> OwnedWindows() const;
  void PostQuit(int exitCode);
  // Where `msg` came from if it is the posted message the last Peek removed; else from this process.
  MessageOrigin OriginOfRemoved(const MSG& msg) const;

  bool Peek(MSG* msg, HWND filter, UINT min, UINT max, UINT removeMsg);
  // Returns at once if something arrived since the last Peek; else blocks for new input until
  // the deadline; false if it passed first.
  bool WaitForNewInput(const sys::Deadline& deadline);
  // Delivers pending sent messages (threads and sockets) without touching posted ones.
  void Pump();
  // Blocks until input arrives or the deadline passes; false on time-out. `extraFd` and
  // `cancelFd`, if not -1, also end the wait when readable (a reply the caller waits for, the
  // caller's request to stop waiting).
  bool WaitForEvents(const sys::Deadline& deadline, int extraFd = -1, int cancelFd = -1);

  // The window's monitors hold records (MonitorList::Publish): they are sent before this thread
  // has waited MonitorList::kHoldLimit in WaitForEvents.
  void HoldMonitorRecords(HWND hwnd);

  // At thread end: destroys the windows (WM_DESTROY, WM_NCDESTROY), fails every waiting sender,
  // refuses what comes later. Never throws, even out of memory.
  void Close() noexcept;

 private:
  void ServeFrames(ClientConnection& c) override;
  void DeliverSent(SentMessage& sent);
  bool WaitOnce(const sys::Deadline& deadline, int extraFd, int cancelFd);
  HWND AnyOwnedWindow() const;
  void FlushMonitorRecords();

  const DWORD threadId_;
  const sys::ThreadChecker owner_;
  sys::Epoll epoll_;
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
  bool closed_ = false;                              // guarded by mu_
  std::atomic<std::uint32_t> blockingWaits_{0};      // written by the owner, read by tests

  // Owner thread only from here on.
  QueuedPost lastRemoved_;  // for the monitors: the origin of what DispatchMessage gets next
  bool quitPending_ = false;
  int quitCode_ = 0;
  ConnectionServer server_;
  std::vector<HWND> heldRecords_;                    // windows whose monitors hold records
  sys::Deadline flushRecordsBy_ = sys::Deadline::Never();
  std::chrono::milliseconds flushRetry_{};           // grows while a stalled monitor's socket is full
  // Events read by a blocking wait, handed to the next Pump so it needs no second system call.
  std::array<epoll_event, 64> events_{};
  int eventCount_ = 0;
  int eventIndex_ = 0;
};

}  // namespace ketra::rt

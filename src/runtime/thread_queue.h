// One message queue per thread that owns a window or pumps messages.
//
// Other threads (and the process's post service) put posted messages and sent messages into
// it and wake its owner through one eventfd, coalesced with an atomic flag. The owner alone reads
// its epoll set: that eventfd, the listening socket of each of its windows, and the connections
// of clients sending to those windows. Sent messages, from threads and from sockets alike, are
// delivered only inside the owner's Pump (PeekMessage, or a send the owner itself waits on).
#pragma once

#include <sys/epoll.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/frame_reader.h"
#include "runtime/sent_message.h"
#include "runtime/types.h"
#include "runtime/unique_fd.h"

namespace ketra::rt {

struct Window;

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
 public:
  // The calling thread's queue, made on first use; it is closed when the thread ends.
  static std::shared_ptr<ThreadQueue> Current();
  // The calling thread's queue if it has one.
  static ThreadQueue* CurrentIfAny();

  explicit ThreadQueue(DWORD threadId);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  DWORD threadId() const { return threadId_; }

  // --- any thread ---
  // hwnd 0 is a thread message. Fails with ERROR_INVALID_WINDOW_HANDLE if this queue does not own
  // the window (any more), ERROR_NOT_ENOUGH_QUOTA when full.
  bool Post(const MSG& msg, DWORD* error);
  bool EnqueueSend(const std::shared_ptr<SentMessage>& sent, DWORD* error);
  void Wake();

  // --- owner thread only ---
  void AddWindow(const std::shared_ptr<Window>& window, UniqueFd listener);
  void RemoveWindow(HWND hwnd);
  std::vector<HWND> OwnedWindows() const;
  void PostQuit(int exitCode);

  bool Peek(MSG* msg, HWND filter, UINT min, UINT max, UINT removeMsg);
  // Returns at once if something arrived since the last Peek; else blocks for new input.
  void WaitForNewInput();
  // Delivers pending sent messages (threads and sockets) without touching posted ones.
  void Pump();
  // Blocks until input arrives or the deadline passes (MonotonicMs, 0 = none); false on time-out.
  // `extraFd`, if not -1, also ends the wait when readable (a reply the caller waits for).
  bool WaitForEvents(std::uint64_t deadlineMs, int extraFd = -1);

  // At thread end: withdraws the windows, fails every waiting sender, refuses what comes later.
  void Close();

 private:
  struct Connection;
  struct Listener {
    UniqueFd fd;
    std::shared_ptr<Window> window;
  };

  void HandleEvent(const epoll_event& event);
  void AcceptClients(std::uint64_t id);
  void ServeConnection(std::uint64_t id, std::uint32_t events);
  void ProcessFrames(Connection& c);
  bool FlushReplies(Connection& c);
  void QueueReply(Connection& c, const struct ReplyBytes& bytes);
  void CloseConnection(std::uint64_t id);
  void EvictIdleConnection();
  void DeliverSent(SentMessage& sent);
  void DrainWake();

  const DWORD threadId_;
  UniqueFd epoll_;
  UniqueFd wakeFd_;
  std::atomic<bool> wakePending_{false};

  mutable std::mutex mu_;
  std::deque<MSG> posted_;                           // guarded by mu_
  std::deque<std::shared_ptr<SentMessage>> sent_;    // guarded by mu_
  std::vector<HWND> owned_;                          // guarded by mu_: live windows of this queue
  bool newInput_ = false;                            // guarded by mu_: arrived since the last Peek
  bool closed_ = false;                              // guarded by mu_

  // Owner thread only from here on.
  bool quitPending_ = false;
  int quitCode_ = 0;
  std::unordered_map<std::uint64_t, Listener> listeners_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::uint64_t nextId_ = 1;
  std::uint64_t activity_ = 0;  // a clock of connection activity, for choosing whom to evict
  // Events read by a blocking wait, handed to the next Pump so it needs no second system call.
  std::array<epoll_event, 64> events_{};
  int eventCount_ = 0;
  int eventIndex_ = 0;
};

}  // namespace ketra::rt

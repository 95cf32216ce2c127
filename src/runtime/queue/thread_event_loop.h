// A thread's event loop: the one place where the thread that owns windows waits and where the
// messages sent to its windows run. It waits on its epoll set for the queue's wake-up and the
// windows' SEND sockets and client connections; Pump then serves those and delivers the
// messages other threads of this process sent (sent messages, from threads and sockets alike,
// run only inside Pump: PeekMessage, or a send this thread itself waits on). While monitors hold
// records, no wait lasts past the moment they are due.
//
// Thread rule: the owner thread only; made and destroyed on it (see current_loop.h).
#pragma once

#include <sys/epoll.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "runtime/queue/loop_source.h"
#include "runtime/queue/send_server.h"
#include "runtime/queue/thread_queue.h"
#include "runtime/base/types.h"
#include "sys/deadline.h"
#include "sys/epoll_set.h"
#include "sys/result.h"
#include "sys/thread_checker.h"
#include "sys/unique_fd.h"

namespace ketra::rt {

struct Window;

class ThreadEventLoop {
 public:
  // The loop of the calling thread, with a new queue. Null, with the reason in `error`, if the
  // system refuses what it needs (descriptors).
  static std::unique_ptr<ThreadEventLoop> Create(DWORD* error);

  ThreadEventLoop(std::shared_ptr<ThreadQueue> queue, sys::Epoll epoll);
  ~ThreadEventLoop();
  ThreadEventLoop(const ThreadEventLoop&) = delete;
  ThreadEventLoop& operator=(const ThreadEventLoop&) = delete;

  ThreadQueue& queue() const { return *queue_; }
  const std::shared_ptr<ThreadQueue>& sharedQueue() const { return queue_; }

  // Serves the window's sent messages arriving on `listener`, and makes it the queue's.
  sys::Result<void> AddWindow(const std::shared_ptr<Window>& window, sys::UniqueFd listener);
  // Stops listening for the window and closes its clients' connections.
  void StopServing(HWND hwnd);
  // Closes every listener and connection (the thread is ending).
  void StopServingAll();

  // PeekMessage: Pump, the callbacks whose answers have come (SendMessageCallback), then the
  // queue's posted messages.
  bool Peek(MSG* msg, HWND filter, UINT min, UINT max, UINT removeMsg);
  // Returns at once if something arrived since the last Peek, or a callback's answer has come;
  // else blocks for new input until the deadline; false if it passed first.
  bool WaitForNewInput(const sys::Deadline& deadline);
  // GetQueueStatus: the kinds (KETRA_QS_*) of what waits for this thread, in the high 16 bits,
  // and those that arrived since the last Peek or the last QueueStatus asking for them, in the
  // low 16, both limited to `asked`. Delivers nothing and runs no procedure. Bytes waiting on a
  // window's connection count as a sent message (they nearly always are one).
  std::uint32_t QueueStatus(std::uint32_t asked);
  // Delivers pending sent messages (threads and sockets) without touching posted ones.
  void Pump();
  // Blocks until input arrives or the deadline passes; false on time-out. `extraFd` and
  // `cancelFd`, if not -1, also end the wait when readable (a reply the caller waits for, the
  // caller's request to stop waiting).
  bool WaitForEvents(const sys::Deadline& deadline, int extraFd = -1, int cancelFd = -1);

  // For an event loop that is not ours: a descriptor readable (level-triggered) while this thread
  // has work, an epoll set over this loop's own set and the alarms of the thread's timers and
  // held monitor records. Made on first use; closed with the loop.
  sys::Result<int> ReadinessFd();

  // SendMessageCallback's, before its first callback: the descriptor that says an answer has
  // come, watched by the waits and by ReadinessFd. Fails with the system's reason.
  sys::Result<void> PrepareCallbacks();
  // A source of the thread's own under `id` (at most one per id), watched from now on; the
  // source is dropped once it says it awaits nothing more, or with RemoveSource, or with the loop.
  sys::Result<void> AddSource(std::uint64_t id, std::unique_ptr<LoopSource> source);
  LoopSource* FindSource(std::uint64_t id) const;
  void RemoveSource(std::uint64_t id);

 private:
  bool WaitOnce(const sys::Deadline& deadline, int extraFd, int cancelFd);
  void DeliverSentMessages();

  const std::shared_ptr<ThreadQueue> queue_;
  const sys::ThreadChecker owner_;
  sys::Epoll epoll_;
  SendServer server_;
  std::optional<sys::Epoll> readiness_;  // none until ReadinessFd
  std::map<std::uint64_t, std::unique_ptr<LoopSource>> sources_;  // by id
  // Events read by a blocking wait, handed to the next Pump so it needs no second system call.
  std::array<epoll_event, 64> events_{};
  int eventCount_ = 0;
  int eventIndex_ = 0;
  // What QueueStatus has told already: timers that came due by then, and that the sockets or
  // callbacks' answers had something; both start again at each Peek.
  sys::Deadline::Clock::time_point timersToldAt_{};
  bool otherSendsTold_ = false;
};

}  // namespace ketra::rt

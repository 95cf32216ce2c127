// The callbacks of the SendMessageCallback calls one thread has made. Each waits for its
// message's answer, then for the thread to take messages again (PeekMessage), where it runs on
// that thread; a message that fails (its window died first) drops its callback, never calling it.
// Answers come from another thread of this process (DeliverSent) or from the thread's own loop
// reading another process's reply; either marks the message finished and signals a descriptor,
// readable while a callback is due, so that a waiting thread wakes for it.
//
// Thread rule: the owner thread (the queue's), except Signal, which any thread calls.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "runtime/base/types.h"
#include "runtime/queue/sent_message.h"
#include "sys/result.h"
#include "sys/wake_fd.h"

namespace ketra::rt {

// What runs once a message's answer has come: its window, its number and the answer.
using SendCallback = std::function<void(HWND hwnd, UINT msg, LRESULT result)>;

class SendCallbacks {
 public:
  SendCallbacks() = default;
  SendCallbacks(const SendCallbacks&) = delete;
  SendCallbacks& operator=(const SendCallbacks&) = delete;

  // --- any thread ---
  // A message with a callback has finished. Only after Prepare (whose caller made the message).
  void Signal() {
    if (ready_) ready_->Wake();
  }

  // --- owner thread ---
  // Makes the descriptor, once: the thread's first callback needs it. Fails with the system's reason.
  sys::Result<void> Prepare();
  // Readable while a finished message's callback waits to run; -1 before Prepare.
  int ReadyFd() const { return ready_ ? ready_->fd() : -1; }
  // Keeps `callback` until `sent` has finished (Done: it runs with the result; Failed: dropped).
  // After Prepare. May throw std::bad_alloc, keeping nothing.
  void Await(std::shared_ptr<SentMessage> sent, SendCallback callback);
  bool AnyFinished() const;
  // Runs the callbacks whose messages are done, in the order their calls were made, each taken
  // out before it runs (a callback may make more calls of its own, or take messages), and drops
  // those whose messages failed. A callback that throws ends the run there; the rest wait for the next.
  void RunFinished();
  // The thread is ending: the callbacks still waiting are dropped, never called.
  void Clear() noexcept;

 private:
  struct Awaited {
    std::shared_ptr<SentMessage> sent;
    SendCallback callback;
  };
  std::unique_ptr<sys::WakeFd> ready_;  // made by Prepare
  std::deque<Awaited> awaited_;
};

}  // namespace ketra::rt

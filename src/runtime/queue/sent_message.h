// One message sent from one thread to a window of another thread of this process, shared by
// the waiting sender and the receiving owner. Whoever moves `state` out of Pending decides its
// fate: the owner by starting it, the sender by withdrawing it at its time-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sys/futex.h"
#include "runtime/base/types.h"

namespace ketra::rt {

class ThreadQueue;

struct SentMessage {
  enum State : std::uint32_t { Pending, Running, Done, Failed, Withdrawn };

  HWND hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // A data message's tag and size for monitors (lParam points to it); the sender keeps it alive.
  const COPYDATA* data = nullptr;
  // The sender's queue, woken on completion when the sender has windows of its own to serve
  // while it waits; empty for a sender without a queue, which waits on `state` itself.
  std::weak_ptr<ThreadQueue> senderQueue;
  // SendMessageCallback's: on completion the sender's callbacks are signalled rather than its
  // queue woken (the sender is not waiting; it runs the callback when it next takes messages).
  bool withCallback = false;

  std::atomic<std::uint32_t> state{Pending};
  // Written by the owner before `state` becomes Done or Failed (release), read after (acquire).
  LRESULT result = 0;
  DWORD error = 0;

  bool Finished() const {
    const auto s = state.load(std::memory_order_acquire);
    return s == Done || s == Failed;
  }
};

}  // namespace ketra::rt

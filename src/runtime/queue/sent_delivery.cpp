#include "runtime/queue/sent_delivery.h"

#include "runtime/base/errors.h"
#include "runtime/queue/thread_queue.h"
#include "runtime/queue/watched_call.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"
#include "sys/futex.h"

namespace ketra::rt {

void DeliverSent(SentMessage& sent, DWORD threadId) {
  std::uint32_t expected = SentMessage::Pending;
  if (!sent.state.compare_exchange_strong(expected, SentMessage::Running, std::memory_order_acq_rel)) {
    return;  // withdrawn by its sender's time-out
  }
  auto finish = [&sent](std::uint32_t state) {
    sent.state.store(state, std::memory_order_release);
    sys::futex::WakeAll(&sent.state);
    if (auto q = sent.senderQueue.lock()) q->Answered(sent);
  };
  auto window = WindowRegistry::Instance().Find(sent.hwnd);
  if (!window || !window->alive.load(std::memory_order_acquire) || window->ownerThreadId != threadId) {
    sent.error = ERROR_INVALID_WINDOW_HANDLE;
    finish(SentMessage::Failed);
    return;
  }
  try {
    sent.result = CallProcedure(*window, sent.msg, sent.wParam, sent.lParam, /*isSend=*/true, [&sent] {
      MessageOrigin origin;
      origin.data = sent.data;
      return origin;
    });
  } catch (...) {
    sent.error = ERROR_INVALID_WINDOW_HANDLE;
    finish(SentMessage::Failed);
    throw;
  }
  finish(SentMessage::Done);
}

}  // namespace ketra::rt

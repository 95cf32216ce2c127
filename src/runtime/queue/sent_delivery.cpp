#include "runtime/queue/sent_delivery.h"

#include "runtime/base/errors.h"
#include "runtime/queue/early_reply.h"
#include "runtime/queue/thread_queue.h"
#include "runtime/queue/watched_call.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"
#include "sys/futex.h"

namespace ketra::rt {

namespace {

// Tells the sender how its message ended and wakes it; `sent` is not touched afterwards by the
// sender's side, which may return at once.
void Finish(SentMessage& sent, std::uint32_t state) {
  sent.state.store(state, std::memory_order_release);
  sys::futex::WakeAll(&sent.state);
  if (auto q = sent.senderQueue.lock()) q->Answered(sent);
}

// The procedure answers before it returns: the sender is released with that result.
class EarlyReplyToThread final : public EarlyReply {
 public:
  explicit EarlyReplyToThread(SentMessage& sent) : sent_(sent) {}

 private:
  void Release(LRESULT result) override {
    sent_.result = result;
    Finish(sent_, SentMessage::Done);
  }
  SentMessage& sent_;
};

}  // namespace

void DeliverSent(SentMessage& sent, DWORD threadId) {
  std::uint32_t expected = SentMessage::Pending;
  if (!sent.state.compare_exchange_strong(expected, SentMessage::Running, std::memory_order_acq_rel)) {
    return;  // withdrawn by its sender's time-out
  }
  auto window = WindowRegistry::Instance().Find(sent.hwnd);
  if (!window || !window->alive.load(std::memory_order_acquire) || window->ownerThreadId != threadId) {
    sent.error = ERROR_INVALID_WINDOW_HANDLE;
    Finish(sent, SentMessage::Failed);
    return;
  }
  EarlyReplyToThread reply(sent);
  LRESULT result = 0;
  try {
    result = CallProcedure(*window, sent.msg, sent.wParam, sent.lParam, /*isSend=*/true, &reply, [&sent] {
      MessageOrigin origin;
      origin.data = sent.data;
      return origin;
    });
  } catch (...) {
    if (!reply.replied()) {
      sent.error = ERROR_INVALID_WINDOW_HANDLE;
      Finish(sent, SentMessage::Failed);
    }
    throw;
  }
  if (reply.replied()) return;  // its sender has its answer already
  sent.result = result;
  Finish(sent, SentMessage::Done);
}

}  // namespace ketra::rt

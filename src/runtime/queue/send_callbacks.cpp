/*
 * Keeps callbacks in call order and runs the finished ones on the owner thread; the descriptor
 * only says when to look, each message's state decides.
 */
#include "runtime/queue/send_callbacks.h"

#include <algorithm>

namespace ketra::rt {

sys::Result<void> SendCallbacks::Prepare() {
  if (ready_) return {};
  auto made = sys::WakeFd::Create();
  if (!made) return made.error();
  ready_ = std::move(*made);
  return {};
}

void SendCallbacks::Await(std::shared_ptr<SentMessage> sent, SendCallback callback) {
  awaited_.push_back(Awaited{std::move(sent), std::move(callback)});
}

bool SendCallbacks::AnyFinished() const {
  return std::any_of(awaited_.begin(), awaited_.end(), [](const Awaited& a) { return a.sent->Finished(); });
}

void SendCallbacks::RunFinished() {
  if (!ready_) return;
  // Drained before looking: an answer that comes after this look signals again.
  ready_->Drain();
  for (;;) {
    const auto it =
        std::find_if(awaited_.begin(), awaited_.end(), [](const Awaited& a) { return a.sent->Finished(); });
    if (it == awaited_.end()) return;
    Awaited finished = std::move(*it);
    // Erased before the call, because a callback may add to or re-enter this queue and invalidate
    // the iterator; each search restarts from the front.
    awaited_.erase(it);
    if (finished.sent->state.load(std::memory_order_acquire) != SentMessage::Done) continue;
    try {
      finished.callback(finished.sent->hwnd, finished.sent->msg, finished.sent->result);
    } catch (...) {
      // The drain above consumed their signal; without a new one, a loop polling only the
      // descriptor could sleep past them.
      if (AnyFinished()) ready_->Wake();  // the rest run at the next look
      throw;
    }
  }
}

void SendCallbacks::Clear() noexcept { awaited_.clear(); }

}  // namespace ketra::rt

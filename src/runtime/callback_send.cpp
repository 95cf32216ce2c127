#include "runtime/callback_send.h"

#include <memory>
#include <vector>

#include "runtime/base/broadcast_scope.h"
#include "runtime/base/caller_ids.h"
#include "runtime/base/errors.h"
#include "runtime/channel/reply_connection.h"
#include "runtime/post/post_bound.h"
#include "runtime/queue/watched_call.h"
#include "runtime/single_window.h"
#include "runtime/thread/current_loop.h"
#include "runtime/transport/handle_space.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"

namespace ketra::rt {

namespace {

void MarkFailed(SentMessage& sent, DWORD error) {
  sent.error = error;
  sent.state.store(SentMessage::Failed, std::memory_order_release);
}

// To a window of another process: on the thread's reply connection to it, made on first use. A
// connection kept from earlier calls that the owner has closed since (it drops idle ones) is made
// again once; a message not written on it never reached the window.
bool ToAnotherProcess(ThreadEventLoop& loop, const std::shared_ptr<SentMessage>& sent) {
  const auto deadline = sys::Deadline::AfterMs(kPostTimeoutMs);
  for (int attempt = 0;; ++attempt) {
    auto* connection = static_cast<ReplyConnection*>(loop.FindSource(sent->hwnd));
    const bool kept = connection != nullptr;
    DWORD error = ERROR_SUCCESS;
    if (!kept) {
      auto opened = ReplyConnection::Open(sent->hwnd, deadline, &error);
      if (!opened) return MarkFailed(*sent, error), Fail(error);
      connection = opened.get();
      if (auto added = loop.AddSource(sent->hwnd, std::move(opened)); !added) {
        error = ErrorFromSystem(added.error());
        return MarkFailed(*sent, error), Fail(error);
      }
    }
    if (connection->Write(sent, deadline, &error)) return true;
    loop.RemoveSource(sent->hwnd);  // the messages still awaited on it fail with it
    if (!kept || attempt > 0 || error != ERROR_INVALID_WINDOW_HANDLE) return MarkFailed(*sent, error), Fail(error);
  }
}

bool ToOneWindow(ThreadEventLoop& loop, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                 const SendCallback& callback) {
  if (hwnd == 0) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->msg = msg;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->senderQueue = loop.sharedQueue();
  sent->withCallback = true;
  SendCallbacks& callbacks = loop.queue().sendCallbacks();
  auto w = WindowRegistry::Instance().Find(hwnd);
  if (w && !w->alive.load(std::memory_order_acquire)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  const bool ownThread = w && w->ownerThreadId == GetCurrentThreadId();
  // Its lParam would be read after the caller has moved on.
  if (msg == WM_COPYDATA && !ownThread) return Fail(ERROR_MESSAGE_SYNC_ONLY);
  // Kept before the message goes: once it has gone, nothing may fail for want of memory.
  callbacks.Await(sent, callback);
  if (ownThread) {
    try {
      sent->result = CallProcedure(*w, msg, wParam, lParam, /*isSend=*/true, /*reply=*/nullptr, [] { return MessageOrigin{}; });
    } catch (...) {
      MarkFailed(*sent, ERROR_INVALID_WINDOW_HANDLE);
      throw;
    }
    sent->state.store(SentMessage::Done, std::memory_order_release);
    callbacks.Signal();
    return true;
  }
  if (w) {
    DWORD error = ERROR_SUCCESS;
    if (w->owner->EnqueueSend(sent, &error)) return true;
    return MarkFailed(*sent, error), Fail(error);
  }
  return ToAnotherProcess(loop, sent);
}

}  // namespace

bool SendMessageCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, SendCallback callback) {
  if (!callback) return Fail(ERROR_INVALID_PARAMETER);
  DWORD error = ERROR_SUCCESS;
  ThreadEventLoop* loop = CurrentLoop(&error);
  if (loop == nullptr) return Fail(error);
  if (auto prepared = loop->PrepareCallbacks(); !prepared) return Fail(ErrorFromSystem(prepared.error()));
  if (hwnd != HWND_BROADCAST) return ToOneWindow(*loop, hwnd, msg, wParam, lParam, callback);
  if (msg == WM_COPYDATA) return Fail(ERROR_MESSAGE_SYNC_ONLY);
  std::vector<HWND> names;
  if (!handles::Names(&names, &error)) return Fail(error);
  const BroadcastScope scope;  // the windows' monitors see these as a broadcast
  const DWORD callersError = GetLastError();
  for (HWND each : names) ToOneWindow(*loop, each, msg, wParam, lParam, callback);
  SetLastError(callersError);  // a window's failure is not the caller's
  return true;
}

}  // namespace ketra::rt

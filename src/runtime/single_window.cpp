#include "runtime/single_window.h"

#include "runtime/base/cancel_request.h"
#include "runtime/base/caller_ids.h"
#include "runtime/channel/channel_cache.h"
#include "runtime/base/clock.h"
#include "runtime/thread/current_loop.h"
#include "runtime/queue/watched_call.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"
#include "sys/futex.h"

namespace ketra::rt {

std::shared_ptr<Window> FindLiveWindow(HWND hwnd) {
  auto w = WindowRegistry::Instance().Find(hwnd);
  return (w && w->alive.load(std::memory_order_acquire)) ? w : nullptr;
}

// A send to a window of another thread of this process: queue it with the owner and wait, serving
// this thread's own windows meanwhile if it has any, so that two threads sending to each other
// both complete.
namespace {

// `data`: a data message, whose bytes are the caller's: once started it is waited for to its end,
// time-out or not, since the procedure reads them in place.
bool SendToThread(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                  UINT timeoutMs, LRESULT* result, int cancelFd, const COPYDATA* data = nullptr) {
  // A receiver that has stopped looking at its queue fails such a send at once, as a time-out.
  if ((flags & SMTO_ABORTIFHUNG) != 0 && w->owner->looks().Hung()) return Fail(ERROR_TIMEOUT);
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = w->hwnd;
  sent->msg = msg;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->data = data;
  // SMTO_BLOCK: wait without serving this thread's own windows.
  ThreadEventLoop* own = (flags & SMTO_BLOCK) ? nullptr : CurrentLoopIfAny();
  // A futex wait cannot watch the cancel descriptor as well: wait on a queue of this thread's.
  if (cancelFd >= 0 && own == nullptr) {
    DWORD error = ERROR_SUCCESS;
    own = CurrentLoop(&error);
    if (own == nullptr) return Fail(error);
  }
  if (own != nullptr) sent->senderQueue = own->sharedQueue();
  DWORD error = ERROR_SUCCESS;
  if (!w->owner->EnqueueSend(sent, &error)) return Fail(error);

  sys::Deadline deadline = DeadlineIn(timeoutMs);
  DWORD late = ERROR_SUCCESS;  // a data message outlived its time-out: the error it ends with
  while (!sent->Finished()) {
    bool inTime = true;
    if (own != nullptr) {
      own->Pump();
      if (sent->Finished()) break;
      inTime = own->WaitForEvents(deadline, -1, cancelFd);
    } else {
      const auto state = sent->state.load(std::memory_order_acquire);
      if (state == SentMessage::Done || state == SentMessage::Failed) break;
      inTime = !sys::futex::TimedOut(sys::futex::Wait(sent->state, state, deadline));
    }
    const bool cancelled = late == ERROR_SUCCESS && CancelRequested(cancelFd);
    if ((!inTime || cancelled) && late == ERROR_SUCCESS && !sent->Finished()) {
      std::uint32_t expected = SentMessage::Pending;
      // Not started: withdrawn, never delivered. Started: it runs to its end without us.
      if (sent->state.compare_exchange_strong(expected, SentMessage::Withdrawn)) {
        return Fail(cancelled ? ERROR_CANCELLED : ERROR_TIMEOUT);
      }
      if (expected == SentMessage::Running) {
        if (data == nullptr) return Fail(cancelled ? ERROR_CANCELLED : ERROR_TIMEOUT);
        late = cancelled ? ERROR_CANCELLED : ERROR_TIMEOUT;
        deadline = sys::Deadline::Never();
        cancelFd = -1;
      }
    }
  }
  if (late != ERROR_SUCCESS) return Fail(late);
  if (sent->state.load(std::memory_order_acquire) == SentMessage::Failed) return Fail(sent->error);
  *result = sent->result;
  return true;
}

}  // namespace

bool SendArgumentsValid(UINT flags, int cancelFd) {
  if ((flags & ~(SMTO_BLOCK | SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG | SMTO_ERRORONEXIT)) != 0) return false;
  // SMTO_BLOCK waits without serving this thread's windows, so it cannot wait on its queue.
  if (cancelFd >= 0 && (flags & SMTO_BLOCK) != 0) return false;
  return UsableCancelDescriptor(cancelFd);
}

bool PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs) {
  if (msg == WM_COPYDATA) return Fail(ERROR_MESSAGE_SYNC_ONLY);  // its bytes would not outlive the call
  if (auto w = FindLiveWindow(hwnd)) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    DWORD error = ERROR_SUCCESS;
    return w->owner->Post(m, &error) || Fail(error);
  }
  DWORD error = ERROR_SUCCESS;
  return PostThroughChannel(hwnd, msg, wParam, lParam, timeoutMs, &error) || Fail(error);
}

bool SendToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs, LRESULT* result,
                  int cancelFd) {
  LRESULT ignored = 0;
  if (result == nullptr) result = &ignored;
  *result = 0;
  if (!SendArgumentsValid(flags, cancelFd)) return Fail(ERROR_INVALID_PARAMETER);
  if (auto w = WindowRegistry::Instance().Find(hwnd)) {
    if (!w->alive.load(std::memory_order_acquire)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (w->ownerThreadId == GetCurrentThreadId()) {
      *result = CallProcedure(*w, msg, wParam, lParam, /*isSend=*/true, /*reply=*/nullptr,
                              [] { return MessageOrigin{}; });
      return true;
    }
    return SendToThread(w, msg, wParam, lParam, flags, timeoutMs, result, cancelFd);
  }
  DWORD error = ERROR_SUCCESS;
  return SendThroughChannel(hwnd, msg, wParam, lParam, flags, timeoutMs, result, &error, cancelFd) || Fail(error);
}

bool NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (auto w = WindowRegistry::Instance().Find(hwnd)) {
    if (!w->alive.load(std::memory_order_acquire)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (w->ownerThreadId == GetCurrentThreadId()) {
      CallProcedure(*w, msg, wParam, lParam, /*isSend=*/true, /*reply=*/nullptr, [] { return MessageOrigin{}; });
      return true;
    }
    // Its lParam would be read after the caller has moved on.
    if (msg == WM_COPYDATA) return Fail(ERROR_MESSAGE_SYNC_ONLY);
    // Nobody waits for it: the owner's queue holds the only other reference.
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->msg = msg;
    sent->wParam = wParam;
    sent->lParam = lParam;
    DWORD error = ERROR_SUCCESS;
    return w->owner->EnqueueSend(sent, &error) || Fail(error);
  }
  DWORD error = ERROR_SUCCESS;
  return NotifyThroughChannel(hwnd, msg, wParam, lParam, &error) || Fail(error);
}

bool SendDataToWindow(HWND hwnd, WPARAM from, const DataPayload& data, UINT flags, UINT timeoutMs, LRESULT* result,
                      int cancelFd) {
  LRESULT ignored = 0;
  if (result == nullptr) result = &ignored;
  *result = 0;
  if (data.size > kDataLimit) return Fail(ERROR_DATA_TOO_LARGE);
  if (!SendArgumentsValid(flags, cancelFd) || (data.bytes == nullptr && data.size > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (hwnd == HWND_BROADCAST || hwnd == 0) return Fail(hwnd == 0 ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
  if (auto w = WindowRegistry::Instance().Find(hwnd)) {
    if (!w->alive.load(std::memory_order_acquire)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // In this process the procedure reads the caller's own bytes: nothing is copied.
    COPYDATA copy;
    copy.tag = data.tag;
    copy.dataSize = data.size;
    copy.data = data.size > 0 ? data.bytes : nullptr;
    const auto lParam = reinterpret_cast<LPARAM>(&copy);
    if (w->ownerThreadId == GetCurrentThreadId()) {
      *result = CallProcedure(*w, WM_COPYDATA, from, lParam, /*isSend=*/true, /*reply=*/nullptr, [&] {
        MessageOrigin origin;
        origin.data = &copy;
        return origin;
      });
      return true;
    }
    return SendToThread(w, WM_COPYDATA, from, lParam, flags, timeoutMs, result, cancelFd, &copy);
  }
  DWORD error = ERROR_SUCCESS;
  return SendDataThroughChannel(hwnd, from, data, flags, timeoutMs, result, &error, cancelFd) || Fail(error);
}

}  // namespace ketra::rt

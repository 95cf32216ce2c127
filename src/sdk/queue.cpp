// The calling thread's queue: peek, get, wait, dispatch, and the thread messages.
#include "ketra/ketra.h"
#include "runtime/pending_work.h"
#include "runtime/window_messages.h"
#include "runtime/window/window_registry.h"
#include "sdk/entry.h"
#include "sdk/sized_structs.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

namespace {

// Needs to->size to have passed Refused: the message is built whole in a local, then WriteSized is
// told the size the caller declared.
void Copy(const rt::MSG& from, ketra_message* to) {
  ketra_message message{};
  message.hwnd = from.hwnd;
  message.msg = from.message;
  message.wparam = from.wParam;
  message.lparam = from.lParam;
  message.time = from.time;
  sdk::WriteSized(to, to->size, message);
}

// The null test must come first, since the size is read through the pointer. The entry points that
// take a ketra_message call this before using it.
bool Refused(const ketra_message* message) {
  return message == nullptr || !sdk::SizeAccepted<ketra_message>(message->size);
}

// The outcome comes from the peek itself, never from the last-error slot: the procedures the peek
// runs for sent messages make calls of their own, and a failure they handled must not become the
// loop's.
int Peek(ketra_message* message, uint32_t hwnd_filter, uint32_t min, uint32_t max, uint32_t remove,
         bool* found) {
  rt::MSG m{};
  rt::DWORD error = rt::ERROR_SUCCESS;
  const rt::PeekOutcome outcome = rt::PeekMessageOutcome(&m, hwnd_filter, min, max, remove, &error);
  *found = outcome == rt::PeekOutcome::Found;
  // The caller's message is left untouched when nothing was found.
  if (*found) Copy(m, message);
  // Finding nothing is no failure: it returns KETRA_OK with *found false. The error is used only
  // when the peek says Failed.
  return outcome == rt::PeekOutcome::Failed ? sdk::Code(error) : KETRA_OK;
}

// A filter is 0, the thread's own messages, or a live window of the calling thread: any other
// would match nothing for ever (and a get would never return).
bool FilterAccepted(uint32_t hwnd_filter) {
  if (hwnd_filter == 0 || hwnd_filter == KETRA_HWND_THREAD_MESSAGES) return true;
  const auto window = rt::WindowRegistry::Instance().Find(hwnd_filter);
  // A window of another thread in this process is refused as well, not only an unknown handle.
  return window != nullptr && window->ownerThreadId == rt::GetCurrentThreadId();
}

// The flags ketra_queue_status accepts; a bit outside them is refused, while 0 passes.
constexpr uint32_t kQueueKinds = KETRA_QS_POSTMESSAGE | KETRA_QS_TIMER | KETRA_QS_SENDMESSAGE | KETRA_QS_ALLPOSTMESSAGE;

}  // namespace

KETRA_EXPORT int ketra_peek_message(ketra_message* message, uint32_t hwnd_filter, uint32_t min,
                                    uint32_t max, uint32_t remove, int* found) {
  return sdk::Guarded([&] {
    // The remove argument must equal one of the two values exactly, so a combination with other
    // bits is refused.
    if (Refused(message) || found == nullptr || (remove != KETRA_PM_NOREMOVE && remove != KETRA_PM_REMOVE)) {
      return KETRA_ERROR_INVALID_PARAMETER;
    }
    *found = 0;
    if (!FilterAccepted(hwnd_filter)) return KETRA_ERROR_INVALID_WINDOW_HANDLE;
    bool got = false;
    const int error = Peek(message, hwnd_filter, min, max, remove, &got);
    *found = got ? 1 : 0;
    return error;
  });
}

KETRA_EXPORT int ketra_get_message(ketra_message* message, uint32_t hwnd_filter, uint32_t min, uint32_t max) {
  return sdk::Guarded([&] {
    if (Refused(message)) return KETRA_ERROR_INVALID_PARAMETER;
    if (!FilterAccepted(hwnd_filter)) return KETRA_ERROR_INVALID_WINDOW_HANDLE;
    // Peek, sleep, then peek again: a wake does not promise a message that passes the filter, so
    // only a found message or an error ends the loop. Peeking first takes a message already queued
    // without waiting.
    for (;;) {
      bool got = false;
      const int error = Peek(message, hwnd_filter, min, max, KETRA_PM_REMOVE, &got);
      if (got || error != KETRA_OK) return error;
      if (const rt::DWORD waited = rt::WaitMessageOutcome(KETRA_INFINITE); waited != rt::ERROR_SUCCESS) {
        return sdk::Code(waited);
      }
    }
  });
}

KETRA_EXPORT int ketra_queue_status(uint32_t flags, uint32_t* status) {
  return sdk::Guarded([&] {
    if (status == nullptr || (flags & ~kQueueKinds) != 0) return KETRA_ERROR_INVALID_PARAMETER;
    *status = rt::GetQueueStatus(flags);
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_wait_message(uint32_t timeout_ms) {
  return sdk::Guarded([&] { return sdk::Code(rt::WaitMessageOutcome(timeout_ms)); });
}

KETRA_EXPORT int ketra_dispatch_message(const ketra_message* message, int64_t* result) {
  return sdk::Guarded([&] {
    if (Refused(message)) return KETRA_ERROR_INVALID_PARAMETER;
    rt::MSG m{};
    m.hwnd = message->hwnd;
    m.message = message->msg;
    m.wParam = message->wparam;
    m.lParam = message->lparam;
    m.time = message->time;
    rt::LRESULT answer = 0;
    // The answer starts at 0, and a non-null result is written even when the call is denied. Only
    // ERROR_ACCESS_DENIED becomes a failure; other outcomes return KETRA_OK.
    const rt::DWORD outcome = rt::DispatchMessageOutcome(&m, &answer);
    if (result != nullptr) *result = answer;
    // A window that is gone answers 0, as documented: its messages may still be queued.
    return outcome == rt::ERROR_ACCESS_DENIED ? KETRA_ERROR_ACCESS_DENIED : KETRA_OK;
  });
}

KETRA_EXPORT int ketra_post_quit_message(int exit_code) {
  return sdk::Guarded([&] {
    // The outcome of PostQuitMessage is read from the last-error slot, so the slot is cleared
    // first; otherwise an error left by an earlier call would be returned as this one's.
    rt::SetLastError(rt::ERROR_SUCCESS);
    rt::PostQuitMessage(exit_code);
    return sdk::RuntimeError();
  });
}

KETRA_EXPORT int ketra_post_thread_message(uint32_t thread_id, uint32_t msg, uint64_t wparam, int64_t lparam) {
  return sdk::Guarded([&] {
    // The slot is read only after a false return, so it needs no clearing beforehand.
    return rt::PostThreadMessage(thread_id, msg, wparam, lparam) ? KETRA_OK : sdk::RuntimeError();
  });
}

KETRA_EXPORT uint32_t ketra_current_thread_id(void) { return rt::GetCurrentThreadId(); }

KETRA_EXPORT int ketra_queue_fd(int* fd) {
  return sdk::Guarded([&] {
    if (fd == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    return sdk::Code(rt::PendingWorkFd(fd));
  });
}

KETRA_EXPORT int ketra_dispatch_pending(int* quit, int* exit_code) {
  return sdk::Guarded([&] {
    if (quit == nullptr || exit_code == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    bool quitCame = false;
    // The runtime gets exit_code directly, while quit passes through a bool. *quit is set even
    // when the outcome is an error, so the caller can look at both.
    const rt::DWORD outcome = rt::DispatchPending(&quitCame, exit_code);
    *quit = quitCame ? 1 : 0;
    return sdk::Code(outcome);
  });
}

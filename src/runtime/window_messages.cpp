// The public calls, routed to the calling thread's queue, to the owner's queue in this process,
// or to the owner's process through a channel.
#include "runtime/window_messages.h"

#include "runtime/broadcast.h"
#include "runtime/transport/connection_server.h"
#include "runtime/transport/handle_space.h"
#include "runtime/post/post_bound.h"
#include "runtime/post/post_service.h"
#include "runtime/single_window.h"
#include "runtime/thread/current_loop.h"
#include "runtime/thread/window_teardown.h"
#include "runtime/queue/watched_call.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"
#include "sys/descriptors.h"

namespace ketra::rt {

namespace {

// Descriptors that must be left over once a new window exists: a send and a post connection for
// each of a few clients at once.
constexpr int kSpareDescriptorsPerWindow = 8;

HWND CreateWindowFor(WNDPROC proc, bool messageOnly, const names::WindowName& name) {
  if (proc == nullptr || !names::Acceptable(name.className) || !names::Acceptable(name.title)) {
    return Fail(ERROR_INVALID_PARAMETER), 0;
  }
  DWORD error = ERROR_SUCCESS;
  ThreadEventLoop* loop = CurrentLoop(&error);
  if (loop == nullptr) return Fail(error), 0;
  if (auto reserve = PrepareDescriptorReserve(); !reserve) return Fail(ErrorFromSystem(reserve.error())), 0;
  HWND hwnd = 0;
  sys::UniqueFd sendListener, postListener;
  names::WindowName published = name;
  published.ownerThread = loop->queue().threadId();
  if (!handles::Allocate(&hwnd, &sendListener, &postListener, messageOnly, published, &error)) return Fail(error), 0;
  std::shared_ptr<Window> window;
  sys::Result<void> added;
  try {
    window = std::make_shared<Window>(hwnd, loop->sharedQueue(), loop->queue().threadId(), proc, name.className,
                                      name.title);
    added = loop->AddWindow(window, std::move(sendListener));
  } catch (...) {
    // Out of memory before the queue took the window: the listeners close with their owners,
    // and the name is taken back here.
    handles::Withdraw(hwnd);
    throw;
  }
  if (!added) {
    handles::Withdraw(hwnd);
    return Fail(ErrorFromSystem(added.error())), 0;
  }
  sys::Result<void> served;
  try {
    WindowRegistry::Instance().Add(window);
    served = PostService::Instance().AddWindow(window, std::move(postListener));
  } catch (...) {
    TearDownWindow(*loop, hwnd);  // out of memory half-way: nothing of the window may stay behind
    throw;
  }
  // A window is offered only with room to serve it: without descriptors for its clients'
  // connections, a client could reach the name but would never be answered.
  if (served) served = sys::CheckSpareDescriptors(kSpareDescriptorsPerWindow);
  if (!served) {
    TearDownWindow(*loop, hwnd);
    return Fail(ErrorFromSystem(served.error())), 0;
  }
  return hwnd;
}

}  // namespace

HWND CreateHiddenWindow(WNDPROC proc, const names::WindowName& name) { return CreateWindowFor(proc, false, name); }

HWND CreateMessageOnlyWindow(WNDPROC proc, const names::WindowName& name) {
  return CreateWindowFor(proc, true, name);
}

bool DestroyWindow(HWND hwnd) {
  auto w = FindLiveWindow(hwnd);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  ThreadEventLoop* own = CurrentLoopIfAny();
  if (own == nullptr || &own->queue() != w->owner.get()) return Fail(ERROR_ACCESS_DENIED);
  // The window's last messages go to whatever procedure it has now; a nested DestroyWindow from
  // them finds the window dead already.
  if (!w->alive.exchange(false, std::memory_order_acq_rel)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  w->proc.load(std::memory_order_acquire)(hwnd, WM_DESTROY, 0, 0);
  w->proc.load(std::memory_order_acquire)(hwnd, WM_NCDESTROY, 0, 0);
  TearDownWindow(*own, hwnd);
  return true;
}

bool IsWindow(HWND hwnd) {
  if (hwnd == 0 || hwnd == HWND_BROADCAST) return false;
  if (auto w = WindowRegistry::Instance().Find(hwnd)) return w->alive.load(std::memory_order_acquire);
  DWORD error = ERROR_SUCCESS;
  return static_cast<bool>(
      handles::Connect(hwnd, handles::Port::Send, sys::Deadline::AfterMs(handles::kConnectTimeoutMs), &error));
}

bool RefusePosts(HWND hwnd) {
  auto w = FindLiveWindow(hwnd);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  w->owner->RefusePosts(hwnd);
  return true;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

LONG_PTR GetWindowLong(HWND hwnd, int index) {
  if (index != GWL_WNDPROC) return Fail(ERROR_INVALID_PARAMETER), 0;
  auto w = FindLiveWindow(hwnd);
  if (!w) return Fail(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE), 0;
  return reinterpret_cast<LONG_PTR>(w->proc.load(std::memory_order_acquire));
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
  if (index != GWL_WNDPROC || value == 0) return Fail(ERROR_INVALID_PARAMETER), 0;
  auto w = FindLiveWindow(hwnd);
  if (!w) return Fail(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE), 0;
  return reinterpret_cast<LONG_PTR>(
      w->proc.exchange(reinterpret_cast<WNDPROC>(value), std::memory_order_acq_rel));
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (auto w = FindLiveWindow(hwnd)) {
    if (processId != nullptr) *processId = GetCurrentProcessId();
    return w->ownerThreadId;
  }
  DWORD error = ERROR_SUCCESS;
  pid_t pid = 0;
  if (!handles::Connect(hwnd, handles::Port::Send, sys::Deadline::AfterMs(handles::kConnectTimeoutMs), &error,
                        &pid)) {
    return Fail(error), 0;
  }
  if (processId != nullptr) *processId = static_cast<DWORD>(pid);
  // Another process's thread ids mean nothing here; the window exists, so answer non-zero.
  return static_cast<DWORD>(pid);
}

PeekOutcome PeekMessageOutcome(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg,
                               DWORD* error) {
  if (msg == nullptr) return *error = ERROR_INVALID_PARAMETER, PeekOutcome::Failed;
  ThreadEventLoop* loop = CurrentLoop(error);
  if (loop == nullptr) return PeekOutcome::Failed;
  return loop->Peek(msg, hwnd, msgFilterMin, msgFilterMax, removeMsg) ? PeekOutcome::Found
                                                                         : PeekOutcome::NothingFound;
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg) {
  DWORD error = ERROR_SUCCESS;
  switch (PeekMessageOutcome(msg, hwnd, msgFilterMin, msgFilterMax, removeMsg, &error)) {
    case PeekOutcome::Found: return true;
    case PeekOutcome::NothingFound: return false;
    case PeekOutcome::Failed: break;
  }
  return Fail(error);
}

bool WaitMessage() { return WaitMessageTimeout(INFINITE); }

DWORD WaitMessageOutcome(UINT timeoutMs) {
  DWORD error = ERROR_SUCCESS;
  ThreadEventLoop* loop = CurrentLoop(&error);
  if (loop == nullptr) return error;
  return loop->WaitForNewInput(DeadlineIn(timeoutMs)) ? ERROR_SUCCESS : ERROR_TIMEOUT;
}

bool WaitMessageTimeout(UINT timeoutMs) {
  const DWORD outcome = WaitMessageOutcome(timeoutMs);
  return outcome == ERROR_SUCCESS || Fail(outcome);
}

DWORD GetQueueStatus(UINT flags) {
  ThreadEventLoop* loop = CurrentLoopIfAny();
  return loop == nullptr ? 0 : loop->QueueStatus(flags);
}

bool TranslateMessage(const MSG*) { return false; }

namespace {

// If `msg` is the WM_TIMER of a timer of the calling thread that has a callback, runs it. Found
// in the thread's table by window and id, not read from LParam: a timer killed since has none.
bool RunTimerCallback(const MSG& msg) {
  if (msg.message != WM_TIMER) return false;
  ThreadEventLoop* loop = CurrentLoopIfAny();
  if (loop == nullptr) return false;
  // A copy: the callback may kill or replace its own timer.
  const auto timed = loop->queue().timers().CallbackOf(msg.hwnd, msg.wParam);
  if (!timed) return false;
  timed->callback.Run(msg.hwnd, timed->id, msg.time);
  return true;
}

}  // namespace

DWORD DispatchMessageOutcome(const MSG* msg, LRESULT* result) {
  *result = 0;
  if (msg == nullptr) return ERROR_SUCCESS;
  if (RunTimerCallback(*msg)) return ERROR_SUCCESS;  // a timer with a callback: it runs instead of the procedure
  if (msg->hwnd == 0) return ERROR_SUCCESS;
  auto w = FindLiveWindow(msg->hwnd);
  if (!w) return ERROR_INVALID_WINDOW_HANDLE;
  if (w->ownerThreadId != GetCurrentThreadId()) return ERROR_ACCESS_DENIED;
  *result = CallProcedure(*w, msg->message, msg->wParam, msg->lParam, /*isSend=*/false,
                          /*reply=*/nullptr, [&] { return w->owner->OriginOfRemoved(*msg); });
  return ERROR_SUCCESS;
}

LRESULT DispatchMessage(const MSG* msg) {
  LRESULT result = 0;
  const DWORD outcome = DispatchMessageOutcome(msg, &result);
  if (outcome != ERROR_SUCCESS) Fail(outcome);
  return result;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageTimeout(hwnd, msg, wParam, lParam, kPostTimeoutMs);
}

bool PostMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs) {
  if (hwnd == HWND_BROADCAST) {
    DWORD error = ERROR_SUCCESS;
    BroadcastMessage(msg, wParam, lParam, true, timeoutMs, SMTO_NORMAL, &error);
    return error == ERROR_SUCCESS || Fail(error);
  }
  if (hwnd == 0) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
  return PostToWindow(hwnd, msg, wParam, lParam, timeoutMs);
}

bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) return Fail(ERROR_MESSAGE_SYNC_ONLY);
  auto queue = WindowRegistry::Instance().FindQueue(threadId);
  if (!queue) return Fail(ERROR_INVALID_THREAD_ID);
  MSG m{};
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  DWORD error = ERROR_SUCCESS;
  return queue->Post(m, &error) || Fail(error);
}

void PostQuitMessage(int exitCode) {
  DWORD error = ERROR_SUCCESS;
  if (ThreadEventLoop* loop = CurrentLoop(&error)) {
    loop->queue().PostQuit(exitCode);
  } else {
    SetLastError(error);
  }
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  return SendMessageTimeout(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, &result) ? result : 0;
}

bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                        LRESULT* result, int cancelFd) {
  if (hwnd != HWND_BROADCAST) return SendToWindow(hwnd, msg, wParam, lParam, flags, timeoutMs, result, cancelFd);
  if (result != nullptr) *result = 0;
  if (!SendArgumentsValid(flags, cancelFd)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD error = ERROR_SUCCESS;
  BroadcastMessage(msg, wParam, lParam, false, timeoutMs, flags, &error);
  return error == ERROR_SUCCESS || Fail(error);
}

bool SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd != HWND_BROADCAST) return NotifyWindow(hwnd, msg, wParam, lParam);
  DWORD error = ERROR_SUCCESS;
  BroadcastNotify(msg, wParam, lParam, &error);
  return error == ERROR_SUCCESS || Fail(error);
}

bool SendData(HWND hwnd, WPARAM from, std::uint64_t tag, const void* data, std::size_t size, UINT flags,
              UINT timeoutMs, LRESULT* result, int cancelFd) {
  return SendDataToWindow(hwnd, from, DataPayload{tag, data, size}, flags, timeoutMs, result, cancelFd);
}

}  // namespace ketra::rt

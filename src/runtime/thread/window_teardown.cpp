#include "runtime/thread/window_teardown.h"

#include "runtime/transport/handle_space.h"
#include "runtime/post/post_service.h"
#include "runtime/queue/thread_event_loop.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"

namespace ketra::rt {

void TearDownWindow(ThreadEventLoop& loop, HWND hwnd) {
  auto& registry = WindowRegistry::Instance();
  if (auto w = registry.Find(hwnd)) w->alive.store(false, std::memory_order_release);
  registry.Remove(hwnd);
  // The name goes first, then the listeners: no client can find a half-dead window.
  handles::Withdraw(hwnd);
  PostService::Instance().RemoveWindow(hwnd);
  loop.queue().ForgetWindow(hwnd);
  loop.StopServing(hwnd);
}

// Runs from a thread-local destructor: nothing may escape it, and what must happen (windows
// withdrawn, senders failed) allocates nothing, so it happens even when memory has run out.
void CloseThread(ThreadEventLoop& loop) noexcept {
  ThreadQueue& queue = loop.queue();
  try {
    queue.heldRecords().Flush();  // what a stalled monitor does not take now goes with its window
  } catch (...) {
    // Out of memory: the held records go with their windows.
  }
  // The thread's windows are destroyed as DestroyWindow would: WM_DESTROY, then WM_NCDESTROY,
  // their last message, where procedures free what they keep for the window.
  while (const HWND hwnd = queue.AnyOwnedWindow()) {
    if (auto w = WindowRegistry::Instance().Find(hwnd); w && w->alive.exchange(false, std::memory_order_acq_rel)) {
      for (const UINT last : {WM_DESTROY, WM_NCDESTROY}) {
        try {
          w->proc.load(std::memory_order_acquire)(hwnd, last, 0, 0);
        } catch (...) {
          // Nobody is left to hear of it: the thread is ending.
        }
      }
    }
    TearDownWindow(loop, hwnd);
  }
  queue.Close();
  loop.StopServingAll();
  WindowRegistry::Instance().RemoveQueue(queue.threadId());
}

}  // namespace ketra::rt

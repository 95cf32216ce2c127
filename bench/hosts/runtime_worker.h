// A thread that owns a runtime window whose procedure answers everything at once with 0, and
// runs the window's message loop: the runtime's own share of a sent message, with no hand-over
// to another thread behind it; with a timer on the window, what an idle loop with timers costs.
//
// Threads: made and destroyed on the main thread; the worker is its own. The window's handle
// is set before the constructor returns.
#pragma once

#include <future>
#include <thread>

#include "runtime/base/types.h"

namespace ketra::bench {

class RuntimeWorker {
 public:
  // Throws if the window (or its timer) cannot be made. timerMs > 0: the window gets a timer of
  // that period, whose WM_TIMER the loop takes and dispatches.
  explicit RuntimeWorker(rt::UINT timerMs = 0);
  // Stops the loop, destroys the window, joins.
  ~RuntimeWorker();
  RuntimeWorker(const RuntimeWorker&) = delete;
  RuntimeWorker& operator=(const RuntimeWorker&) = delete;

  rt::HWND hwnd() const { return hwnd_; }
  // The worker's kernel thread id, for its /proc entries.
  rt::DWORD threadId() const { return threadId_; }

 private:
  void Loop(std::promise<void>& ready, rt::UINT timerMs);

  rt::HWND hwnd_ = 0;         // written by the worker before `ready`, then only read
  rt::DWORD threadId_ = 0;    // likewise
  std::thread worker_;
};

}  // namespace ketra::bench

// A thread that owns a runtime window whose procedure answers everything at once with 0, and
// runs the window's message loop: the runtime's own share of a sent message, with no hand-over
// to another thread behind it.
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
  // Throws if the window cannot be created.
  RuntimeWorker();
  // Stops the loop, destroys the window, joins.
  ~RuntimeWorker();
  RuntimeWorker(const RuntimeWorker&) = delete;
  RuntimeWorker& operator=(const RuntimeWorker&) = delete;

  rt::HWND hwnd() const { return hwnd_; }

 private:
  void Loop(std::promise<void>& ready);

  rt::HWND hwnd_ = 0;         // written by the worker before `ready`, then only read
  rt::DWORD threadId_ = 0;    // likewise
  std::thread worker_;
};

}  // namespace ketra::bench

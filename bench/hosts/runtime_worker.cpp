/*
 * Runs a message loop on its own thread, with a promise carrying the outcome of set-up back to the
 * constructor. The constructor blocks until Loop has made the window and any timer, or rethrows
 * Loop's exception. The destructor posts kStop, which ends the loop, and joins.
 */
#include "hosts/runtime_worker.h"

#include <stdexcept>

#include "runtime/base/errors.h"
#include "runtime/timers.h"
#include "runtime/window_messages.h"

namespace ketra::bench {

namespace {

// The stop request, posted to the worker's thread.
constexpr rt::UINT kStop = rt::WM_USER + 1;

rt::LRESULT AnswerAtOnce(rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; }

}  // namespace

RuntimeWorker::RuntimeWorker(rt::UINT timerMs) {
  std::promise<void> ready;
  std::future<void> created = ready.get_future();
  worker_ = std::thread([this, &ready, timerMs] { Loop(ready, timerMs); });
  try {
    created.get();
  } catch (...) {
    // Loop returns right after reporting a failure, and destroying a thread that is still joinable
    // would end the process.
    worker_.join();
    throw;
  }
}

RuntimeWorker::~RuntimeWorker() {
  rt::PostThreadMessage(threadId_, kStop, 0, 0);
  worker_.join();
}

void RuntimeWorker::Loop(std::promise<void>& ready, rt::UINT timerMs) {
  hwnd_ = rt::CreateHiddenWindow(&AnswerAtOnce);
  if (hwnd_ == 0) {
    ready.set_exception(std::make_exception_ptr(
        std::runtime_error("no runtime window: " + rt::ErrorText(rt::GetLastError()))));
    return;
  }
  if (timerMs > 0 && rt::SetTimer(hwnd_, 1, timerMs, nullptr) == 0) {
    ready.set_exception(std::make_exception_ptr(
        std::runtime_error("no timer: " + rt::ErrorText(rt::GetLastError()))));
    rt::DestroyWindow(hwnd_);
    return;
  }
  threadId_ = rt::GetCurrentThreadId();
  ready.set_value();  // `ready` is gone after this: the constructor returns
  for (;;) {
    rt::MSG msg;
    if (!rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) {
      rt::WaitMessage();
      continue;
    }
    // Only a message without a window stops the loop; the same number addressed to hwnd_ is
    // dispatched like the rest.
    if (msg.hwnd == 0 && msg.message == kStop) break;
    rt::DispatchMessage(&msg);
  }
  rt::DestroyWindow(hwnd_);
}

}  // namespace ketra::bench

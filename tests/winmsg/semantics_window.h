// Windows for the semantics tests, made the platform's way: one registered class whose WNDPROC
// hands every message to a std::function kept in the window's GWLP_USERDATA; a thread that owns
// one such window and runs GetMessage / DispatchMessage until WM_QUIT. Includes only the porting
// header and the bounded waits.
#pragma once

#include <ketra/winmsg.h>

#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "support/bounded_wait.h"

namespace ketra::test {

using Procedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Any thread: makes windows of the class "SemanticsTest" for the calling thread.
class SemanticsWindows {
 public:
  // A window owned by the calling thread (message-only: parent HWND_MESSAGE), or NULL.
  static HWND Create(Procedure procedure, bool messageOnly = false) {
    const HWND hwnd = CreateWindowEx(0, ClassName(), "", 0, 0, 0, 0, 0, messageOnly ? HWND_MESSAGE : nullptr, nullptr,
                                     GetModuleHandle(nullptr), nullptr);
    if (hwnd == nullptr) return nullptr;
    // Messages before this one (WM_NCCREATE, WM_CREATE) went to DefWindowProc; no other thread
    // can send before the handle is returned.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Keep(std::move(procedure))));
    return hwnd;
  }

  // The class's procedure, as GetWindowLongPtr(GWLP_WNDPROC) gives it.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* procedure = reinterpret_cast<Procedure*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    return procedure != nullptr ? (*procedure)(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
  }

 private:
  static LPCSTR ClassName() {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &WindowProc;
      wc.hInstance = GetModuleHandle(nullptr);
      wc.lpszClassName = "SemanticsTest";
      return RegisterClass(&wc) != 0;
    }();
    return registered ? "SemanticsTest" : nullptr;
  }

  // The procedures live as long as the program: a message that comes late, or a window whose
  // procedure was replaced, never meets a freed one.
  static Procedure* Keep(Procedure procedure) {
    static std::mutex mu;
    static std::list<std::unique_ptr<Procedure>> kept;  // guarded by mu
    std::lock_guard lock(mu);
    kept.push_back(std::make_unique<Procedure>(std::move(procedure)));
    return kept.back().get();
  }
};

// The platform's classic loop; ends on WM_QUIT.
inline void RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// A thread owning one window, pumping until WM_QUIT (posted to it by Stop or by anyone).
class WindowThread {
 public:
  explicit WindowThread(Procedure procedure) {
    std::promise<std::pair<HWND, DWORD>> created;
    auto ready = created.get_future();
    thread_ = std::thread([&created, p = std::move(procedure)]() mutable {
      const HWND hwnd = SemanticsWindows::Create(std::move(p));
      created.set_value({hwnd, GetCurrentThreadId()});
      if (hwnd != nullptr) RunMessageLoop();
    });
    std::tie(hwnd_, threadId_) = Await(std::move(ready), "the window thread's window");
  }
  ~WindowThread() { Stop(); }
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }

  void Stop() {
    if (!thread_.joinable()) return;
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);
    Join(thread_, "the window thread's end");
  }

 private:
  std::thread thread_;
  HWND hwnd_ = nullptr;
  DWORD threadId_ = 0;
};

// True while a message sent by another thread waits in the calling thread's queue, not yet run.
inline bool ASendWaits() { return ((GetQueueStatus(QS_SENDMESSAGE) >> 16) & QS_SENDMESSAGE) != 0; }

// Returns once a message sent by another thread waits in the calling thread's queue, without
// running it: WaitMessage wakes for the send and runs nothing.
inline void AwaitASendWaiting() {
  WithinBound("a send to reach this thread's queue", [] {
    while (!ASendWaits()) WaitMessage();
  });
}

}  // namespace ketra::test

// Windows for tests: a procedure per window given as a lambda, and a thread that owns windows and
// runs their message loop until it takes WM_QUIT.
#pragma once

#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "runtime/window_messages.h"
#include "support/bounded_wait.h"

namespace ketra::test {

using Procedure = std::function<rt::LRESULT(rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM)>;

// Any thread: the procedures of test windows, found by handle.
class Procedures {
 public:
  static rt::HWND Create(Procedure procedure, bool messageOnly = false) {
    // The handle is only known after creation, so the first messages (none arrive before the
    // caller has the handle) are looked up late: install under a lock held across creation.
    std::unique_lock lock(Mu());
    const rt::HWND hwnd = messageOnly ? rt::CreateMessageOnlyWindow(&Trampoline) : rt::CreateHiddenWindow(&Trampoline);
    if (hwnd != 0) Map()[hwnd] = std::move(procedure);
    return hwnd;
  }

 private:
  static rt::LRESULT Trampoline(rt::HWND hwnd, rt::UINT msg, rt::WPARAM wParam, rt::LPARAM lParam) {
    Procedure p;
    {
      std::lock_guard lock(Mu());
      auto it = Map().find(hwnd);
      if (it != Map().end()) p = it->second;
    }
    return p ? p(hwnd, msg, wParam, lParam) : rt::DefWindowProc(hwnd, msg, wParam, lParam);
  }
  static std::recursive_mutex& Mu() {
    static std::recursive_mutex mu;
    return mu;
  }
  static std::unordered_map<rt::HWND, Procedure>& Map() {
    static std::unordered_map<rt::HWND, Procedure> map;
    return map;
  }
};

// Runs the platform's classic loop: peek with remove, dispatch, wait when empty; ends on WM_QUIT.
inline void RunMessageLoop() {
  rt::MSG msg;
  for (;;) {
    while (rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) {
      if (msg.message == rt::WM_QUIT) return;
      rt::TranslateMessage(&msg);
      rt::DispatchMessage(&msg);
    }
    rt::WaitMessage();
  }
}

// A thread owning one window, pumping until WM_QUIT (posted to it by Stop or by anyone).
class WindowThread {
 public:
  explicit WindowThread(Procedure procedure) {
    std::promise<std::pair<rt::HWND, rt::DWORD>> created;
    auto ready = created.get_future();
    thread_ = std::thread([&created, p = std::move(procedure)]() mutable {
      const rt::HWND hwnd = Procedures::Create(std::move(p));
      created.set_value({hwnd, rt::GetCurrentThreadId()});
      if (hwnd != 0) RunMessageLoop();
    });
    std::tie(hwnd_, threadId_) = Await(std::move(ready), "the window thread's window");
  }
  ~WindowThread() { Stop(); }

  rt::HWND hwnd() const { return hwnd_; }
  rt::DWORD threadId() const { return threadId_; }

  void Stop() {
    if (!thread_.joinable()) return;
    rt::PostThreadMessage(threadId_, rt::WM_QUIT, 0, 0);
    Join(thread_, "the window thread's end");
  }

 private:
  std::thread thread_;
  rt::HWND hwnd_ = 0;
  rt::DWORD threadId_ = 0;
};

}  // namespace ketra::test

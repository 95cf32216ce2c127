// A window of the calling thread for the porting header's tests, made with libketra's
// ketra_window_create, its procedure a std::function run on that thread. Destroyed with the object,
// which the owner thread must do.
#pragma once

#include <ketra/winmsg.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace ketra::test {

using Procedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

class TestWindow {
 public:
  explicit TestWindow(Procedure procedure) : procedure_(std::move(procedure)) {
    uint32_t handle = 0;
    if (const int e = ketra_window_create("WinMsgTest", "", &TestWindow::Run, this, KETRA_WINDOW_MESSAGE_ONLY, &handle);
        e != 0) {
      throw std::runtime_error(std::string("ketra_window_create: ") + ketra_strerror(e));
    }
    hwnd_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
  }
  ~TestWindow() { ketra_window_destroy(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd_))); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return hwnd_; }

 private:
  static int64_t Run(void* self, uint32_t hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
    auto* window = static_cast<TestWindow*>(self);
    if (msg == WM_DESTROY || msg == WM_NCDESTROY) return 0;
    return window->procedure_(reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd)), msg, wParam, lParam);
  }

  Procedure procedure_;
  HWND hwnd_ = nullptr;
};

}  // namespace ketra::test

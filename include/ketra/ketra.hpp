// <ketra/ketra.hpp>: C++ over the C API of <ketra/ketra.h>, header-only.
//
// A failed call throws ketra::Error, which carries the error number (code()) and its words. A
// ketra::Window is the window's owner: it is created on the calling thread, its procedure is a
// std::function called on that thread only, and destroying the object destroys the window (do
// that on the same thread). A procedure that throws does not end the message loop: the message
// is answered with 0. Thread rules and blocking are those of the C functions named beside each call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <ketra/ketra.h>

namespace ketra {

class Error : public std::runtime_error {
 public:
  explicit Error(int code) : std::runtime_error(ketra_strerror(code)), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Throws Error for any number but 0.
inline void check(int code) {
  if (code != KETRA_OK) throw Error(code);
}

// ketra_send_message_ex: the procedure's result.
inline std::int64_t send_message(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam = 0,
                                 std::int64_t lparam = 0, std::uint32_t timeout_ms = KETRA_INFINITE,
                                 std::uint32_t flags = KETRA_SMTO_NORMAL) {
  std::int64_t result = 0;
  check(ketra_send_message_ex(hwnd, msg, wparam, lparam, timeout_ms, flags, &result));
  return result;
}

// ketra_post_message_timeout: Error with KETRA_ERROR_TIMEOUT means the message was not queued.
inline void post_message(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam = 0, std::int64_t lparam = 0,
                         std::uint32_t timeout_ms = KETRA_POST_TIMEOUT_MS) {
  check(ketra_post_message_timeout(hwnd, msg, wparam, lparam, timeout_ms));
}

// ketra_list_windows.
inline std::vector<ketra_window_info> list_windows() {
  std::vector<ketra_window_info> windows;
  std::size_t count = 0;
  do {  // windows may come and go between the two calls
    windows.resize(count + 8);
    check(ketra_list_windows(windows.data(), windows.size(), &count));
  } while (count > windows.size());
  windows.resize(count);
  return windows;
}

// ketra_broadcast: one outcome per window reached.
inline std::vector<ketra_broadcast_result> broadcast(std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam,
                                                     bool post, std::uint32_t timeout_ms = KETRA_INFINITE) {
  // Room for every window listed now and a few that may appear meanwhile; the message still
  // reaches windows beyond the room, only their outcomes are not kept.
  std::vector<ketra_broadcast_result> results(list_windows().size() + 16);
  std::size_t count = 0;
  check(ketra_broadcast(msg, wparam, lparam, post ? 1 : 0, timeout_ms, results.data(), results.size(), &count));
  results.resize(std::min(count, results.size()));
  return results;
}

// ketra_peek_message: the message, if one matched.
inline std::optional<ketra_message> peek_message(std::uint32_t hwnd_filter = 0, std::uint32_t min = 0,
                                                 std::uint32_t max = 0, std::uint32_t remove = KETRA_PM_REMOVE) {
  ketra_message message{};
  int found = 0;
  check(ketra_peek_message(&message, hwnd_filter, min, max, remove, &found));
  if (found == 0) return std::nullopt;
  return message;
}

// ketra_get_message.
inline ketra_message get_message(std::uint32_t hwnd_filter = 0, std::uint32_t min = 0, std::uint32_t max = 0) {
  ketra_message message{};
  check(ketra_get_message(&message, hwnd_filter, min, max));
  return message;
}

// ketra_dispatch_message: the procedure's result.
inline std::int64_t dispatch_message(const ketra_message& message) {
  std::int64_t result = 0;
  check(ketra_dispatch_message(&message, &result));
  return result;
}

// ketra_post_quit_message.
inline void post_quit_message(int exit_code) { check(ketra_post_quit_message(exit_code)); }

// Takes and dispatches the calling thread's messages until KETRA_WM_QUIT; returns its exit code.
inline int run_message_loop() {
  for (;;) {
    const ketra_message message = get_message();
    if (message.msg == KETRA_WM_QUIT) return static_cast<int>(message.wparam);
    dispatch_message(message);
  }
}

// A window owned by the thread that constructs it (ketra_window_create / ketra_window_destroy).
class Window {
 public:
  // Called with (msg, wparam, lparam); returns the send's result.
  using Procedure = std::function<std::int64_t(std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam)>;

  explicit Window(Procedure procedure, std::uint32_t flags = 0)
      : procedure_(std::make_unique<Procedure>(std::move(procedure))) {
    check(ketra_window_create(&Window::Trampoline, procedure_.get(), flags, &hwnd_));
  }
  ~Window() { Destroy(); }

  // The procedure lives on the heap, so the window survives a move of its owner object.
  Window(Window&& other) noexcept
      : procedure_(std::move(other.procedure_)), hwnd_(std::exchange(other.hwnd_, 0u)) {}
  Window& operator=(Window&& other) noexcept {
    if (this != &other) {
      Destroy();
      procedure_ = std::move(other.procedure_);
      hwnd_ = std::exchange(other.hwnd_, 0u);
    }
    return *this;
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  std::uint32_t handle() const noexcept { return hwnd_; }

 private:
  static std::int64_t Trampoline(void* user_data, std::uint32_t, std::uint32_t msg, std::uint64_t wparam,
                                 std::int64_t lparam) noexcept {
    try {
      return (*static_cast<Procedure*>(user_data))(msg, wparam, lparam);
    } catch (...) {
      return 0;  // the loop goes on; the sender gets 0
    }
  }

  void Destroy() noexcept {
    // Fails only if the window is gone already or this is not its thread; nothing to do then.
    if (hwnd_ != 0) (void)ketra_window_destroy(std::exchange(hwnd_, 0u));
  }

  std::unique_ptr<Procedure> procedure_;
  std::uint32_t hwnd_ = 0;
};

}  // namespace ketra

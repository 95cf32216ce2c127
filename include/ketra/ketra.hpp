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
#include <string>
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

// ketra_version: the running library's version, major * 1000000 + minor * 1000 + patch.
inline int version() noexcept { return ketra_version(); }

// The version of the headers this program is built against, in the same form.
inline constexpr int header_version = KETRA_VERSION_MAJOR * 1000000 + KETRA_VERSION_MINOR * 1000 + KETRA_VERSION_PATCH;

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

// --- receiving inside another event loop ---

// ketra_queue_fd: the calling thread's queue descriptor, to watch for reading in a loop of
// yours (poll, epoll, GLib, Qt, libuv). Owned by the library: never close it.
inline int queue_fd() {
  int fd = -1;
  check(ketra_queue_fd(&fd));
  return fd;
}

// ketra_dispatch_pending: does the thread's pending work without blocking; the exit code of
// KETRA_WM_QUIT if it came, else nothing.
inline std::optional<int> dispatch_pending() {
  int quit = 0;
  int exit_code = 0;
  check(ketra_dispatch_pending(&quit, &exit_code));
  if (quit == 0) return std::nullopt;
  return exit_code;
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

// A timer of the calling thread (ketra_set_timer), killed (ketra_kill_timer) when the object goes;
// make it, move it and let it go on the thread that owns the timer. Without a callback the window's
// procedure gets KETRA_WM_TIMER; with one, dispatch_message of that message calls it instead. A
// callback that throws is ignored: the loop goes on.
class Timer {
 public:
  using Callback = std::function<void(std::uint32_t hwnd, std::uint64_t id)>;

  Timer(std::uint32_t hwnd, std::uint64_t id, std::uint32_t ms, Callback callback = nullptr)
      : callback_(callback ? std::make_unique<Callback>(std::move(callback)) : nullptr), hwnd_(hwnd) {
    check(ketra_set_timer(hwnd, id, ms, callback_ ? &Timer::Trampoline : nullptr, callback_.get(), &id_));
    armed_ = true;
  }
  ~Timer() { kill(); }

  // The callback lives on the heap, so the timer survives a move of its owner object.
  Timer(Timer&& other) noexcept
      : callback_(std::move(other.callback_)), hwnd_(other.hwnd_), id_(other.id_),
        armed_(std::exchange(other.armed_, false)) {}
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      kill();
      callback_ = std::move(other.callback_);
      hwnd_ = other.hwnd_;
      id_ = other.id_;
      armed_ = std::exchange(other.armed_, false);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  std::uint32_t hwnd() const noexcept { return hwnd_; }
  // The id KETRA_WM_TIMER carries: the one given for a window, a new one for a thread timer.
  std::uint64_t id() const noexcept { return id_; }

  // Stops the timer now. Fails only if its window is gone already (and the timer with it) or
  // this is not its thread; nothing to do then.
  void kill() noexcept {
    if (std::exchange(armed_, false)) (void)ketra_kill_timer(hwnd_, id_);
  }

 private:
  static void Trampoline(void* user_data, std::uint32_t hwnd, std::uint32_t, std::uint64_t id,
                         std::uint32_t) noexcept {
    try {
      (*static_cast<Callback*>(user_data))(hwnd, id);
    } catch (...) {
      // The loop goes on, as for a window procedure that throws.
    }
  }

  std::unique_ptr<Callback> callback_;
  std::uint32_t hwnd_ = 0;
  std::uint64_t id_ = 0;
  bool armed_ = false;
};
// ketra_register_message: the number every process of the user gets for `name`.
inline std::uint32_t register_message(const std::string& name) {
  std::uint32_t msg = 0;
  check(ketra_register_message(name.c_str(), &msg));
  return msg;
}

// ketra_registered_message_name: the name registered with `msg`, spelt as first registered.
inline std::string registered_message_name(std::uint32_t msg) {
  std::string name(KETRA_REGISTERED_MESSAGE_NAME_MAX + 1, '\0');
  std::size_t length = 0;
  check(ketra_registered_message_name(msg, name.data(), name.size(), &length));
  name.resize(length);
  return name;
}

}  // namespace ketra

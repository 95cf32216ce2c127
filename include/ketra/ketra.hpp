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
#include <string_view>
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

// --- data messages ---------------------------------------------------------------------------

// ketra_send_data: `data`'s bytes with `tag`; the procedure's result.
inline std::int64_t send_data(std::uint32_t hwnd, std::uint64_t tag, std::string_view data,
                              std::uint32_t timeout_ms = KETRA_INFINITE, std::uint32_t flags = KETRA_SMTO_NORMAL,
                              std::uint64_t from_hwnd = 0) {
  std::int64_t result = 0;
  check(ketra_send_data(hwnd, from_hwnd, tag, data.data(), data.size(), timeout_ms, flags, &result));
  return result;
}

// A data message as its procedure sees it: the tag and a view of the bytes, valid during the call.
struct copydata_view {
  std::uint64_t tag = 0;
  std::string_view bytes;
};

// The lparam of a KETRA_WM_COPYDATA, read.
inline copydata_view copydata(std::int64_t lparam) noexcept {
  const auto* data = reinterpret_cast<const ketra_copydata*>(static_cast<std::intptr_t>(lparam));
  if (data == nullptr || data->data_size == 0) return {data != nullptr ? data->tag : 0, {}};
  return {data->tag, {static_cast<const char*>(data->data), static_cast<std::size_t>(data->data_size)}};
}

// ketra_post_message_timeout: Error with KETRA_ERROR_TIMEOUT means the message was not queued.
inline void post_message(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam = 0, std::int64_t lparam = 0,
                         std::uint32_t timeout_ms = KETRA_POST_TIMEOUT_MS) {
  check(ketra_post_message_timeout(hwnd, msg, wparam, lparam, timeout_ms));
}

// --- notifications ---------------------------------------------------------------------------

// ketra_send_notify_message: returns without the result (the calling thread's own window runs it now).
inline void send_notify_message(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam = 0,
                                std::int64_t lparam = 0) {
  check(ketra_send_notify_message(hwnd, msg, wparam, lparam));
}

// ketra_send_message_callback: `callback(hwnd, msg, result)` runs on the calling thread when it
// next takes messages, once the window has answered; never for a message that gets no answer.
// The callback is kept until it has run (for KETRA_HWND_BROADCAST, for good): one that never
// runs is never destroyed, so keep what it holds small. An exception it throws is dropped there
// (it cannot cross the C library). Error when the call fails, and then it never runs.
inline void send_message_callback(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam,
                                  std::function<void(std::uint32_t, std::uint32_t, std::int64_t)> callback) {
  using Callback = std::function<void(std::uint32_t, std::uint32_t, std::int64_t)>;
  if (!callback) throw Error(KETRA_ERROR_INVALID_PARAMETER);
  auto held = std::make_unique<Callback>(std::move(callback));
  const ketra_send_callback once = [](void* user_data, std::uint32_t to, std::uint32_t number,
                                      std::int64_t result) noexcept {
    const std::unique_ptr<Callback> run(static_cast<Callback*>(user_data));
    try {
      (*run)(to, number, result);
    } catch (...) {
    }
  };
  const ketra_send_callback each = [](void* user_data, std::uint32_t to, std::uint32_t number,
                                      std::int64_t result) noexcept {
    try {
      (*static_cast<Callback*>(user_data))(to, number, result);
    } catch (...) {
    }
  };
  check(ketra_send_message_callback(hwnd, msg, wparam, lparam, hwnd == KETRA_HWND_BROADCAST ? each : once, held.get()));
  (void)held.release();  // the library's now: the callback frees it (a broadcast's never is)
}

// ketra_list_windows.
inline std::vector<ketra_window_info> list_windows() {
  std::vector<ketra_window_info> windows;
  ketra_window_info blank{};
  blank.size = sizeof blank;
  std::size_t count = 0;
  do {  // windows may come and go between the two calls
    windows.assign(count + 8, blank);
    check(ketra_list_windows(windows.data(), windows.size(), &count));
  } while (count > windows.size());
  windows.resize(count);
  return windows;
}

// ---- window names -------------------------------------------------------------------------

// ketra_find_window (std::nullopt for class_name or title: any): the first match after `after`,
// or std::nullopt when no window matches. Other failures throw.
inline std::optional<std::uint32_t> find_window(const std::optional<std::string>& class_name,
                                                const std::optional<std::string>& title = std::nullopt,
                                                std::uint32_t after = 0) {
  std::uint32_t hwnd = 0;
  const int code = ketra_find_window(class_name ? class_name->c_str() : nullptr, title ? title->c_str() : nullptr,
                                     after, &hwnd);
  if (code == KETRA_ERROR_INVALID_WINDOW_HANDLE) return std::nullopt;
  check(code);
  return hwnd;
}

// ketra_set_window_text.
inline void set_window_text(std::uint32_t hwnd, const std::string& title) {
  check(ketra_set_window_text(hwnd, title.c_str()));
}

// ketra_get_window_text.
inline std::string get_window_text(std::uint32_t hwnd) {
  char title[KETRA_WINDOW_NAME_MAX + 1];
  std::size_t length = 0;
  check(ketra_get_window_text(hwnd, title, sizeof title, &length));
  return std::string(title, std::min(length, sizeof title - 1));
}

// ketra_broadcast (flags 0: send; KETRA_BROADCAST_POST: post): the outcome of every window
// reached, in handle order.
inline std::vector<ketra_broadcast_result> broadcast(std::uint32_t msg, std::uint64_t wparam = 0,
                                                     std::int64_t lparam = 0,
                                                     std::uint32_t timeout_ms = KETRA_INFINITE,
                                                     std::uint32_t flags = 0) {
  struct Collected {
    std::vector<ketra_broadcast_result> outcomes;
    bool out_of_memory = false;
  } collected;
  const ketra_broadcast_callback keep = [](void* user_data, const ketra_broadcast_result* outcome) noexcept {
    auto& into = *static_cast<Collected*>(user_data);
    try {
      ketra_broadcast_result copy{};
      copy.size = sizeof copy;
      copy.hwnd = outcome->hwnd;
      copy.error = outcome->error;
      copy.result = outcome->result;
      into.outcomes.push_back(copy);
    } catch (...) {
      into.out_of_memory = true;  // nothing may unwind into C
    }
  };
  check(ketra_broadcast(msg, wparam, lparam, timeout_ms, flags, keep, &collected, nullptr));
  if (collected.out_of_memory) throw Error(KETRA_ERROR_NOT_ENOUGH_MEMORY);
  return std::move(collected.outcomes);
}

// ketra_peek_message: the message, if one matched.
inline std::optional<ketra_message> peek_message(std::uint32_t hwnd_filter = 0, std::uint32_t min = 0,
                                                 std::uint32_t max = 0, std::uint32_t remove = KETRA_PM_REMOVE) {
  ketra_message message = KETRA_MESSAGE_INIT;
  int found = 0;
  check(ketra_peek_message(&message, hwnd_filter, min, max, remove, &found));
  if (found == 0) return std::nullopt;
  return message;
}

// ketra_get_message.
inline ketra_message get_message(std::uint32_t hwnd_filter = 0, std::uint32_t min = 0, std::uint32_t max = 0) {
  ketra_message message = KETRA_MESSAGE_INIT;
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

  // A window with an empty class name and title.
  explicit Window(Procedure procedure, std::uint32_t flags = 0) : Window({}, {}, std::move(procedure), flags) {}

  // A window other processes may find by its class name and title (ketra_find_window).
  Window(const std::string& class_name, const std::string& title, Procedure procedure, std::uint32_t flags = 0)
      : procedure_(std::make_unique<Procedure>(std::move(procedure))) {
    check(ketra_window_create(class_name.c_str(), title.c_str(), &Window::Trampoline, procedure_.get(), flags,
                              &hwnd_));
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

// --- answering a sent message early (ketra_reply_message, ketra_in_send_message) ---

// Inside a procedure handling a message another thread or process sent: releases the sender now
// with `result`; true if there was such a sender (the procedure's own return value is then
// ignored), false for a direct call, a posted message, or a second reply.
inline bool reply_message(std::int64_t result) {
  int replied = 0;
  check(ketra_reply_message(result, &replied));
  return replied != 0;
}

// The calling thread's procedure handles a message sent by another thread or process.
inline bool in_send_message() noexcept { return ketra_in_send_message(nullptr) != 0; }

// KETRA_ISMEX_NOSEND, or KETRA_ISMEX_SEND with KETRA_ISMEX_REPLIED once answered.
inline std::uint32_t in_send_message_flags() noexcept {
  std::uint32_t flags = KETRA_ISMEX_NOSEND;
  ketra_in_send_message(&flags);
  return flags;
}

}  // namespace ketra

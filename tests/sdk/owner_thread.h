// A real thread that owns windows made through the C API and runs their message loop, and the
// recorder that their procedure writes to, for the tests of libketra.
#pragma once

#include <ketra/ketra.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace ketra::test {

inline constexpr std::chrono::seconds kBound{30};  // generous: only a hang reaches it

// What the windows' procedure saw, in order. Procedures run on the owner thread; tests read
// from theirs, so everything is under the mutex.
class Recorder {
 public:
  struct Seen {
    std::uint32_t hwnd, msg;
    std::uint64_t wparam;
    std::int64_t lparam;
    std::uint32_t threadId;
  };

  // The procedure bound with user_data = the recorder: answers wparam + lparam.
  static std::int64_t Proc(void* self, std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam);

  // Waits until at least `count` messages numbered `msg` were seen; false at the bound.
  bool WaitFor(std::uint32_t msg, std::size_t count);
  std::size_t Count(std::uint32_t msg);
  std::vector<Seen> All();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
};

// Starts a thread that creates one window with `flags` bound to recorder() (or to a procedure of
// the test's own), then (once released, at once unless `stalled`) takes and dispatches its
// messages until it is stopped. The destructor releases and stops it and joins.
class OwnerThread {
 public:
  explicit OwnerThread(std::uint32_t flags = 0, bool stalled = false);
  OwnerThread(ketra_window_proc proc, void* userData);
  ~OwnerThread();
  OwnerThread(const OwnerThread&) = delete;
  OwnerThread& operator=(const OwnerThread&) = delete;

  std::uint32_t hwnd() const { return hwnd_; }
  std::uint32_t threadId() const { return threadId_; }
  Recorder& recorder() { return recorder_; }
  // Lets a stalled owner start its loop.
  void Release();

 private:
  void Start(std::uint32_t flags, bool stalled);
  void Run(std::uint32_t flags);

  Recorder recorder_;
  ketra_window_proc proc_ = &Recorder::Proc;
  void* userData_ = &recorder_;
  std::promise<void> release_;
  bool released_ = false;
  std::promise<std::pair<std::uint32_t, std::uint32_t>> started_;  // hwnd, thread id
  std::uint32_t hwnd_ = 0;
  std::uint32_t threadId_ = 0;
  std::thread thread_;
};

}  // namespace ketra::test

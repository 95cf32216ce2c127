/*
 * Gives a test a window that lives on its own thread and records the messages its procedure
 * receives. The constructor starts the thread and waits until Run has created the window and
 * passed back its handle and thread id through a promise. Run then waits for Release before it
 * takes messages, so a stalled owner has a window but leaves its queue untouched. The recorder's
 * list is filled on the window's thread and read from the test's, under one mutex.
 */
#include "owner_thread.h"
#include "support/bounded_wait.h"

#include <gtest/gtest.h>

namespace ketra::test {

namespace {
// A thread message that ends the owner's loop.
constexpr std::uint32_t kStop = KETRA_WM_USER + 99;
}  // namespace

std::int64_t Recorder::Proc(void* self, std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam) {
  auto* r = static_cast<Recorder*>(self);
  {
    const std::lock_guard lock(r->mutex_);
    r->seen_.push_back({hwnd, msg, wparam, lparam, ketra_current_thread_id()});
  }
  r->changed_.notify_all();
  return static_cast<std::int64_t>(wparam + static_cast<std::uint64_t>(lparam));  // wraps, never overflows
}

bool Recorder::WaitFor(std::uint32_t msg, std::size_t count) {
  std::unique_lock lock(mutex_);
  // Messages recorded before the call count too; false means the bound passed first.
  return changed_.wait_for(lock, kBound, [&] {
    std::size_t n = 0;
    for (const Seen& s : seen_) n += s.msg == msg ? 1u : 0u;
    return n >= count;
  });
}

std::size_t Recorder::Count(std::uint32_t msg) {
  const std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const Seen& s : seen_) n += s.msg == msg ? 1u : 0u;
  return n;
}

std::vector<Recorder::Seen> Recorder::All() {
  const std::lock_guard lock(mutex_);
  return seen_;
}

OwnerThread::OwnerThread(std::uint32_t flags, bool stalled) { Start(flags, stalled); }

OwnerThread::OwnerThread(ketra_window_proc proc, void* userData) : proc_(proc), userData_(userData) {
  Start(0, /*stalled=*/false);
}

void OwnerThread::Start(std::uint32_t flags, bool stalled) {
  auto started = started_.get_future();
  thread_ = std::thread([this, flags] { Run(flags); });
  if (!stalled) Release();
  std::tie(hwnd_, threadId_) = Await(std::move(started), "the owner thread's window", kBound);
}

void OwnerThread::Run(std::uint32_t flags) {
  std::uint32_t hwnd = 0;
  const int created = ketra_window_create(nullptr, nullptr, proc_, userData_, flags, &hwnd);
  EXPECT_EQ(created, KETRA_OK) << ketra_strerror(created);
  // Set even when creation failed, with handle 0, so the constructor is not left waiting.
  started_.set_value({hwnd, ketra_current_thread_id()});
  release_.get_future().wait();
  for (;;) {
    ketra_message m = KETRA_MESSAGE_INIT;
    const int got = ketra_get_message(&m, 0, 0, 0);
    if (got != KETRA_OK) {
      ADD_FAILURE() << "ketra_get_message: " << ketra_strerror(got);
      break;
    }
    // Both conditions matter: the same number addressed to a window is dispatched like any other
    // message.
    if (m.hwnd == 0 && m.msg == kStop) break;
    ketra_dispatch_message(&m, nullptr);
  }
  if (hwnd != 0) ketra_window_destroy(hwnd);  // may be gone already: a test destroyed it
}

void OwnerThread::Release() {
  // A second set_value on the promise would throw, and the destructor calls this again after a
  // test has.
  if (released_) return;
  released_ = true;
  release_.set_value();
}

OwnerThread::~OwnerThread() {
  // A stalled thread must get past its wait to reach the loop that reads the stop message.
  Release();
  if (threadId_ != 0) {
    const int posted = ketra_post_thread_message(threadId_, kStop, 0, 0);
    EXPECT_EQ(posted, KETRA_OK) << ketra_strerror(posted);
  }
  Join(thread_, "the owner thread's end", kBound);
}

}  // namespace ketra::test

// ketra_send_message_callback against real threads and processes: the callback runs on the
// sending thread, with the answer, only when that thread next takes messages; never for a message
// that got no answer, and never after the sending thread has ended.
#include <ketra/ketra.h>
#include <ketra/ketra.hpp>
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "owner_thread.h"
#include "send_from_child.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

constexpr std::uint32_t kMsg = KETRA_WM_USER + 50;
constexpr auto kBoundMs = static_cast<std::uint32_t>(std::chrono::milliseconds(kBound).count());

// What callbacks ran, on which thread. Written and read by the sending thread only, except where
// a test says otherwise (then under the mutex).
struct Calls {
  struct Call {
    std::uint32_t hwnd, msg;
    std::int64_t result;
    std::uint32_t threadId;
  };
  std::mutex mutex;
  std::vector<Call> all;
  static void Keep(void* self, std::uint32_t hwnd, std::uint32_t msg, std::int64_t result) {
    auto* calls = static_cast<Calls*>(self);
    const std::lock_guard lock(calls->mutex);
    calls->all.push_back({hwnd, msg, result, ketra_current_thread_id()});
  }
  std::size_t Count() {
    const std::lock_guard lock(mutex);
    return all.size();
  }
};

// Takes messages on the calling thread (wait, then peek) until `calls` holds `count`.
void TakeMessagesUntil(Calls& calls, std::size_t count) {
  WithinBound("the callbacks' run", [&] {
    while (calls.Count() < count) {
      ASSERT_EQ(ketra_wait_message(kBoundMs), KETRA_OK);
      ketra_message m = KETRA_MESSAGE_INIT;
      int found = 0;
      ASSERT_EQ(ketra_peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, &found), KETRA_OK);
    }
  });
}

// The answers come while the sender takes no messages: its callbacks wait. A wait ends when an
// answer comes but runs nothing; the next peek runs them all, in the order of the calls, on the
// sending thread, with each message's answer.
TEST(SendCallback, ToAnotherThreadItRunsOnTheSenderOnlyWhenItTakesMessages) {
  OwnerThread owner;
  Calls calls;
  for (const std::uint64_t wparam : {1u, 2u, 3u}) {
    ASSERT_EQ(ketra_send_message_callback(owner.hwnd(), kMsg, wparam, 40, &Calls::Keep, &calls), KETRA_OK);
  }
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, 3));
  ASSERT_EQ(ketra_wait_message(kBoundMs), KETRA_OK) << "an answer ends the wait";
  EXPECT_EQ(calls.Count(), 0u) << "nothing runs before the sender takes messages";
  TakeMessagesUntil(calls, 3);
  ASSERT_EQ(calls.all.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls.all[i].hwnd, owner.hwnd());
    EXPECT_EQ(calls.all[i].msg, kMsg);
    EXPECT_EQ(calls.all[i].result, static_cast<std::int64_t>(i + 1 + 40));
    EXPECT_EQ(calls.all[i].threadId, ketra_current_thread_id());
  }
}

// To the calling thread's own window the procedure runs in the call, its callback at the next
// peek; and the queue's descriptor says when one is due, for a loop that is not ours.
TEST(SendCallback, ToItsOwnWindowTheProcedureRunsNowAndTheCallbackAtTheNextDispatch) {
  Recorder recorder;
  std::uint32_t hwnd = 0;
  ASSERT_EQ(ketra_window_create(nullptr, nullptr, &Recorder::Proc, &recorder, 0, &hwnd), KETRA_OK);
  int fd = -1;
  ASSERT_EQ(ketra_queue_fd(&fd), KETRA_OK);
  Calls calls;
  ASSERT_EQ(ketra_send_message_callback(hwnd, kMsg, 5, 6, &Calls::Keep, &calls), KETRA_OK);
  EXPECT_EQ(recorder.Count(kMsg), 1u);
  EXPECT_EQ(calls.Count(), 0u);
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, static_cast<int>(kBoundMs)), 1) << "the descriptor says a callback is due";
  int quit = 0, code = 0;
  ASSERT_EQ(ketra_dispatch_pending(&quit, &code), KETRA_OK);
  ASSERT_EQ(calls.Count(), 1u);
  EXPECT_EQ(calls.all[0].result, 11);
  EXPECT_EQ(calls.all[0].threadId, ketra_current_thread_id());
  p.revents = 0;
  EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing is due any more";
  ketra_window_destroy(hwnd);
}

// A window of another thread that dies with the message still queued never answers: the sender
// is woken, and the callback is dropped, never called.
TEST(SendCallback, AWindowThatDiesBeforeAnsweringNeverCallsBack) {
  std::promise<std::uint32_t> created;
  std::promise<void> destroy;
  std::thread owner([&] {
    Recorder recorder;
    std::uint32_t hwnd = 0;
    EXPECT_EQ(ketra_window_create(nullptr, nullptr, &Recorder::Proc, &recorder, 0, &hwnd), KETRA_OK);
    created.set_value(hwnd);
    destroy.get_future().wait();
    EXPECT_EQ(ketra_window_destroy(hwnd), KETRA_OK);  // takes no message first
    EXPECT_EQ(recorder.Count(kMsg), 0u);
  });
  const std::uint32_t hwnd = Await(created.get_future(), "the owner's window");
  Calls calls;
  ASSERT_EQ(ketra_send_message_callback(hwnd, kMsg, 0, 0, &Calls::Keep, &calls), KETRA_OK);
  destroy.set_value();
  Join(owner, "the owner's end");
  ASSERT_EQ(ketra_wait_message(kBoundMs), KETRA_OK) << "the failed message wakes its sender";
  ketra_message m = KETRA_MESSAGE_INIT;
  int found = 0;
  ASSERT_EQ(ketra_peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, &found), KETRA_OK);
  EXPECT_EQ(calls.Count(), 0u);
  // A window already gone is refused at once, and nothing is kept for it.
  EXPECT_EQ(ketra_send_message_callback(hwnd, kMsg, 0, 0, &Calls::Keep, &calls), KETRA_ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(ketra_send_message_callback(hwnd, kMsg, 0, 0, nullptr, &calls), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_send_message_callback(KETRA_HWND_BROADCAST, KETRA_WM_COPYDATA, 0, 0, &Calls::Keep, &calls),
            KETRA_ERROR_MESSAGE_SYNC_ONLY);
}

// A sending thread that ends with its callback still waiting: the receiver answers a sender that
// is gone, and nothing runs anywhere.
TEST(SendCallback, TheSenderEndingWithACallbackPendingDropsIt) {
  OwnerThread owner(0, /*stalled=*/true);
  Calls calls;
  std::thread sender([&] {
    EXPECT_EQ(ketra_send_message_callback(owner.hwnd(), kMsg, 1, 1, &Calls::Keep, &calls), KETRA_OK);
  });
  Join(sender, "the sender's end");
  owner.Release();
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, 1));
  // The owner goes on serving: a send after it is answered, so the answer to the gone sender
  // went nowhere harmful.
  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message(owner.hwnd(), kMsg + 1, 2, 3, &result), KETRA_OK);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(calls.Count(), 0u);
}

// From another process: the client sends with a callback, its wait ends when the answer comes
// through its connection, the callback has not run until its peek, then runs once with the
// answer (the client checks all that and exits 0). A second client ends with its callback
// still pending.
TEST(SendCallback, FromAnotherProcessTheAnswerComesBackThroughTheSendersLoop) {
  OwnerThread owner;
  EXPECT_EQ(CallbackFromAnotherProcess(owner.hwnd(), kMsg, 40, 2, /*takeMessages=*/true).exitCode, 0);
  EXPECT_EQ(CallbackFromAnotherProcess(owner.hwnd(), kMsg, 1, 1, /*takeMessages=*/false).exitCode, 0);
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, 2));
}

// The C++ form: a lambda with what it captured, run once at the sender's next peek.
TEST(SendCallback, TheCppFormRunsItsFunctionOnce) {
  OwnerThread owner;
  std::vector<std::int64_t> results;
  ketra::send_message_callback(owner.hwnd(), kMsg, 20, 22, [&](std::uint32_t hwnd, std::uint32_t msg, std::int64_t r) {
    EXPECT_EQ(hwnd, owner.hwnd());
    EXPECT_EQ(msg, kMsg);
    results.push_back(r);
  });
  WithinBound("the C++ callback", [&] {
    while (results.empty()) {
      ASSERT_EQ(ketra_wait_message(kBoundMs), KETRA_OK);
      ketra::peek_message();
    }
  });
  EXPECT_EQ(results, std::vector<std::int64_t>{42});
  EXPECT_THROW(ketra::send_message_callback(owner.hwnd(), kMsg, 0, 0, nullptr), ketra::Error);
}

}  // namespace
}  // namespace ketra::test

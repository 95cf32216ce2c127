// The C++ wrapper and the porting header, over the same library.
#include <ketra/ketra.hpp>
#include <ketra/winmsg.h>

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "owner_thread.h"
#include "send_from_child.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

// Other message numbers are built from this one. kMsg + 1 equals kThrow, so a procedure that
// handles both must not expect them to differ.
constexpr std::uint32_t kMsg = KETRA_WM_USER + 2;
constexpr std::uint32_t kThrow = KETRA_WM_USER + 3;
// The tests count on no window having this handle, so that each call on it fails with the
// invalid-handle error.
constexpr std::uint32_t kNoWindow = 4'000'000'000u;

// The three sends run in a deliberate order: 21 gives 42, the throwing message gives 0, and then 4
// gives 8, which shows that the loop still answers after the exception.
TEST(CppWrapper, AProcedureThatThrowsAnswersZeroAndTheLoopGoesOn) {
  std::promise<std::uint32_t> ready;
  int exitCode = -1;
  std::uint32_t loopThread = 0;
  std::thread thread([&] {
    // This procedure has 32-bit parameters and a 32-bit result, while others here use the 64-bit
    // types; the wrapper takes both.
    ketra::Window window([](std::uint32_t msg, std::uint32_t wparam, std::int32_t) -> std::int32_t {
      if (msg == kThrow) throw std::runtime_error("refused");
      if (msg == KETRA_WM_CLOSE) ketra::post_quit_message(5);
      return static_cast<std::int32_t>(wparam) * 2;
    });
    loopThread = ketra_current_thread_id();
    // The window exists and loopThread is set before the handle is handed over. The test thread
    // waits for it, so no send can come too early.
    ready.set_value(window.handle());
    exitCode = ketra::run_message_loop();
  });
  const std::uint32_t hwnd = Await(ready.get_future(), "the loop thread's window", kBound);
  EXPECT_EQ(ketra::send_message(hwnd, kMsg, 21), 42);
  EXPECT_EQ(ketra::send_message(hwnd, kThrow, 21), 0);
  EXPECT_EQ(ketra::send_message(hwnd, kMsg, 4, 0, 10'000), 8);
  ketra::post_message(hwnd, KETRA_WM_CLOSE);
  // exitCode is written after the handle was handed over, so only the join makes it ready to read.
  // The join also means the Window's destructor has run.
  Join(thread, "the loop to end on WM_CLOSE", kBound);
  EXPECT_EQ(exitCode, 5);
  // The Window went out of scope on its thread: the window is gone.
  try {
    ketra::send_message(hwnd, kMsg);
    ADD_FAILURE() << "a send to a destroyed window succeeded";
  } catch (const ketra::Error& e) {
    EXPECT_EQ(e.code(), KETRA_ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_STREQ(e.what(), ketra_strerror(KETRA_ERROR_INVALID_WINDOW_HANDLE));
  }
  EXPECT_NE(loopThread, ketra_current_thread_id());
}

// The procedure's own send fails and is caught inside it, and the error code becomes its answer.
// The second round shows that the loop survived the first failure.
TEST(CppWrapper, TheLoopOutlivesAProcedureThatCatchesItsOwnFailedCall) {
  std::promise<std::uint32_t> ready;
  int exitCode = -1;
  std::string loopFailure;
  std::thread thread([&] {
    ketra::Window window([](std::uint32_t msg, std::uint32_t, std::int32_t) -> std::int32_t {
      if (msg == KETRA_WM_CLOSE) ketra::post_quit_message(3);
      if (msg != kMsg) return 0;
      try {
        ketra::send_message(kNoWindow, kMsg);
      } catch (const ketra::Error& e) {
        return e.code();
      }
      // Reached only if the send to the missing window succeeds; -1 then fails the comparison with
      // the expected error code.
      return -1;
    });
    ready.set_value(window.handle());
    // An exception leaving a std::thread's function would terminate the whole test program. Caught
    // here, it becomes text that is checked after the join.
    try {
      exitCode = ketra::run_message_loop();
    } catch (const ketra::Error& e) {
      loopFailure = e.what();
    }
  });
  const std::uint32_t hwnd = Await(ready.get_future(), "the loop thread's window", kBound);
  // The C calls: a failure here must not throw past the join below.
  for (int i = 0; i < 2; ++i) {
    // Fresh in each round, so the second check cannot pass on the first round's answer.
    std::int64_t result = 0;
    EXPECT_EQ(ketra_send_message(hwnd, kMsg, 0, 0, &result), KETRA_OK) << "send " << i;
    EXPECT_EQ(result, KETRA_ERROR_INVALID_WINDOW_HANDLE);
  }
  (void)ketra_post_message(hwnd, KETRA_WM_CLOSE, 0, 0);  // fails only if the loop has ended already
  Join(thread, "the loop to end on WM_CLOSE", kBound);
  EXPECT_EQ(loopFailure, "") << "run_message_loop threw";
  EXPECT_EQ(exitCode, 3);
}

// The wrapper takes and returns the 64-bit types: a window on another thread gets every bit of
// wparam and lparam, sent or posted, and its result comes back whole.
TEST(CppWrapper, SixtyFourBitValuesCrossThreadsWhole) {
  // Both values need more than 32 bits, so cutting either to its low half, or losing the sign of
  // the second, changes what the checks see.
  constexpr std::uint64_t kWide = 0xFEDCBA9876543210u;
  constexpr std::int64_t kNegative = -0x123456789AB;
  std::promise<std::uint32_t> ready;
  // A post brings no result back to its caller, so the procedure hands the values it received over
  // through this promise.
  std::promise<std::pair<std::uint64_t, std::int64_t>> posted;
  std::thread thread([&] {
    ketra::Window window([&posted](std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam) -> std::int64_t {
      // A promise takes one value and throws on a second, so this number may be posted only once
      // in the test.
      if (msg == kMsg + 1) posted.set_value({wparam, lparam});
      if (msg == KETRA_WM_CLOSE) ketra::post_quit_message(0);
      // The exclusive or lets a single wrong bit in either argument show in the result. Here
      // 0xFEDCBA9876543210 and 0xFFFFFEDCBA987655 (the negative value's bits) give
      // 0x01234444CCCC4445.
      return static_cast<std::int64_t>(wparam ^ static_cast<std::uint64_t>(lparam));
    });
    ready.set_value(window.handle());
    ketra::run_message_loop();
  });
  const std::uint32_t hwnd = Await(ready.get_future(), "the loop thread's window", kBound);
  EXPECT_EQ(ketra::send_message(hwnd, kMsg, kWide, kNegative),
            static_cast<std::int64_t>(kWide ^ static_cast<std::uint64_t>(kNegative)));
  ketra::post_message(hwnd, kMsg + 1, kWide, kNegative);
  EXPECT_EQ(Await(posted.get_future(), "the posted message", kBound), std::make_pair(kWide, kNegative));
  ketra::post_message(hwnd, KETRA_WM_CLOSE);
  Join(thread, "the loop to end on WM_CLOSE", kBound);
}

// An early answer through either header: the sender gets it, not the procedure's return value,
// and both headers see the message as sent, then as answered.
TEST(CppWrapper, AnEarlyAnswerFromEitherHeaderIsTheSendersResult) {
  constexpr std::uint32_t kReply = kMsg + 20;
  // What the procedure saw around its early answer, kept for the test thread to check once the
  // loop has ended.
  struct Seen {
    DWORD before;
    bool replied;
    std::uint32_t after;
    BOOL inSend;
    // Whether a second answer to the same message was accepted; it must not be.
    bool again;
  };
  std::promise<std::uint32_t> ready;
  std::vector<Seen> seen;  // written by the loop thread before it answers, read after the sends
  std::thread thread([&] {
    ketra::Window window([&seen](std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam) -> std::int64_t {
      if (msg == KETRA_WM_CLOSE) ketra::post_quit_message(0);
      if (msg != kReply) return 0;
      Seen s{};
      s.before = InSendMessageEx(nullptr);
      const auto answer = static_cast<std::int64_t>(wparam);
      // lparam picks the header that answers: 0 takes the C++ wrapper, 1 the porting header. The
      // two sends below use one each.
      s.replied = lparam == 0 ? ketra::reply_message(answer) : ReplyMessage(answer) != FALSE;
      s.after = ketra::in_send_message_flags();
      s.inSend = InSendMessage();
      s.again = ketra::reply_message(answer + 1);
      // The sender may already have its answer and be running again at this point, so it is the
      // join, not the end of the send, that orders this write before the reads.
      seen.push_back(s);
      // Must not reach the sender, which expects 7 or 8 from the early answer.
      return -1;
    });
    ready.set_value(window.handle());
    ketra::run_message_loop();
  });
  const std::uint32_t hwnd = Await(ready.get_future(), "the loop thread's window", kBound);
  EXPECT_EQ(ketra::send_message(hwnd, kReply, 7, 0), 7);
  // The 32-bit handle is widened to pointer size first, then turned into the pointer type that the
  // platform's signatures use.
  EXPECT_EQ(SendMessage(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(hwnd)), kReply, 8, 1), 8);
  ketra::post_message(hwnd, KETRA_WM_CLOSE);
  Join(thread, "the loop to end on WM_CLOSE", kBound);
  // Checked before the loop below, which would pass without testing anything if the vector were
  // empty.
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.before, static_cast<DWORD>(ISMEX_SEND));
    EXPECT_TRUE(s.replied);
    EXPECT_EQ(s.after, ISMEX_SEND | ISMEX_REPLIED);
    EXPECT_TRUE(s.inSend);
    EXPECT_FALSE(s.again);
  }
}

// Data messages from C++ and through the porting header's SendMessage, read by a C++ procedure
// on another thread; a posted one is refused with the platform's number.
TEST(CppWrapper, DataMessagesFromBothHeadersReachAProcedureOnAnotherThread) {
  std::promise<std::uint32_t> ready;
  std::thread thread([&] {
    ketra::Window window([](std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam) -> std::int64_t {
      if (msg == KETRA_WM_CLOSE) ketra::post_quit_message(0);
      if (msg != KETRA_WM_COPYDATA) return 0;
      const ketra::copydata_view data = ketra::copydata(lparam);
      // Adding wparam to the tag shows that both arrived: 40 + 2 is 42, 50 + 3 is 53 and 50 + 4 is
      // 54. Any other text gives -1.
      return data.bytes == "tagged bytes" ? static_cast<std::int64_t>(data.tag + wparam) : -1;
    });
    ready.set_value(window.handle());
    ketra::run_message_loop();
  });
  const std::uint32_t number = Await(ready.get_future(), "the loop thread's window", kBound);
  EXPECT_EQ(ketra::send_data(number, 40, "tagged bytes", KETRA_INFINITE, KETRA_SMTO_NORMAL, 2), 42);

  const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
  char text[] = "tagged bytes";
  // The size leaves out the terminating zero: the array has 13 bytes and 12 are sent. With the
  // zero included, the procedure's comparison would fail and answer -1.
  COPYDATASTRUCT cds{50, sizeof text - 1, text};
  EXPECT_EQ(SendMessage(hwnd, WM_COPYDATA, 3, reinterpret_cast<LPARAM>(&cds)), 53);
  DWORD_PTR result = 0;
  // The return value only tells success from failure; the procedure's answer comes through result.
  EXPECT_NE(SendMessageTimeout(hwnd, WM_COPYDATA, 4, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10'000, &result), 0);
  EXPECT_EQ(result, 54u);
  // Cleared first, so that the number read below comes from the refused post and not from an
  // earlier call.
  SetLastError(0);
  EXPECT_EQ(PostMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  try {
    ketra::post_message(number, KETRA_WM_COPYDATA);
    ADD_FAILURE() << "a data message was posted";
  } catch (const ketra::Error& e) {
    EXPECT_EQ(e.code(), KETRA_ERROR_MESSAGE_SYNC_ONLY);
  }
  ketra::post_message(number, KETRA_WM_CLOSE);
  Join(thread, "the loop to end on WM_CLOSE", kBound);
}

// A C++ procedure reads a data message from another process through ketra::copydata: the bytes
// arrive whole (the sender checks the procedure's hash of them).
TEST(CppWrapper, ADataMessageFromAnotherProcessIsReadWhole) {
  std::promise<std::uint32_t> ready;
  std::thread thread([&] {
    ketra::Window window([](std::uint32_t msg, std::uint64_t, std::int64_t lparam) -> std::int64_t {
      if (msg == KETRA_WM_CLOSE) ketra::post_quit_message(0);
      if (msg != KETRA_WM_COPYDATA) return 0;
      const ketra::copydata_view data = ketra::copydata(lparam);
      // A wrong tag answers -1 instead of a hash, so the sender's check covers the tag as well as
      // the bytes.
      return data.tag == 99 ? DataHash(data.bytes.data(), data.bytes.size()) : -1;
    });
    ready.set_value(window.handle());
    ketra::run_message_loop();
  });
  const std::uint32_t hwnd = Await(ready.get_future(), "the loop thread's window", kBound);
  // Sends 1 MiB (1,048,576 bytes). The exit code carries the other process's verdict on the hash,
  // and 0 means that it matched.
  EXPECT_EQ(SendDataFromAnotherProcess(hwnd, std::size_t{1} << 20, 99).exitCode, 0);
  ketra::post_message(hwnd, KETRA_WM_CLOSE);
  Join(thread, "the loop to end on WM_CLOSE", kBound);
}

// The thread runs its own poll loop in place of run_message_loop. Sent and posted messages must
// both wake the descriptor, or the send below would get no answer.
TEST(CppWrapper, APollLoopOnTheQueueDescriptorRunsTheWindowUntilItsQuitCode) {
  std::promise<std::uint32_t> ready;
  std::optional<int> quitCode;
  std::thread thread([&] {
    ketra::Window window([](std::uint32_t msg, std::uint64_t wparam, std::int64_t) -> std::int64_t {
      if (msg == KETRA_WM_CLOSE) ketra::post_quit_message(9);
      return static_cast<std::int64_t>(wparam) * 2;
    });
    const int fd = ketra::queue_fd();
    // Asking again must give the same descriptor, as the loop below keeps the first one for its
    // whole life.
    EXPECT_EQ(ketra::queue_fd(), fd);
    ready.set_value(window.handle());
    while (!quitCode) {
      pollfd p{fd, POLLIN, 0};
      // Exactly 1 means the descriptor is ready; 0 would be a time-out. A failed ASSERT leaves
      // only this lambda, so quitCode stays empty and the check after the join fails too.
      ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())), 1);
      // Stays empty until the quit message has been taken, which keeps the loop going; then it
      // holds 9.
      quitCode = ketra::dispatch_pending();
    }
  });
  const std::uint32_t hwnd = Await(ready.get_future(), "the loop thread's window", kBound);
  EXPECT_EQ(ketra::send_message(hwnd, kMsg, 21, 0), 42);
  ketra::post_message(hwnd, KETRA_WM_CLOSE);
  Join(thread, "the poll loop to end on WM_CLOSE", kBound);
  EXPECT_EQ(quitCode, 9);
}

// Everything happens on one thread and no loop runs: a send to a window of the calling thread is
// answered without one.
TEST(CppWrapper, AMovedWindowKeepsItsHandleAndProcedure) {
  ketra::Window first([](std::uint32_t, std::uint32_t wparam, std::int32_t) { return static_cast<std::int32_t>(wparam) + 1; });
  const std::uint32_t hwnd = first.handle();
  ketra::Window second = std::move(first);
  // The moved-from object reports handle 0, so just one of the two objects stands for the window.
  EXPECT_EQ(first.handle(), 0u);
  EXPECT_EQ(second.handle(), hwnd);
  EXPECT_EQ(ketra::send_message(hwnd, kMsg, 9), 10);
  const auto listed = ketra::list_windows();
  // Exactly one entry also requires that no window of an earlier test is left; those tests join
  // their loop threads, which destroys their windows.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].hwnd, hwnd);
  // The broadcast reaches the single window once, and its procedure answers 1 + 1.
  const auto outcomes = ketra::broadcast(kMsg, 1, 0, 1000);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, 2);
}

// The porting header's error numbers are unsigned, as GetLastError returns them (a signed one
// would warn in every ported comparison), and usable in #if as the platform's are.
static_assert(std::is_same_v<decltype(ERROR_TIMEOUT), DWORD> && std::is_same_v<decltype(ERROR_SUCCESS), DWORD>);
#if ERROR_TIMEOUT != 1460u || ERROR_NOT_ENOUGH_MEMORY != 8u
#error "ERROR_TIMEOUT and ERROR_NOT_ENOUGH_MEMORY must be the platform's numbers, usable in #if"
#endif

// A client written for the platform: handles as pointers, BOOL results, GetLastError.
TEST(PortingHeader, PlatformCallsWorkAndFailuresAreSeenThroughGetLastError) {
  OwnerThread owner;
  const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(owner.hwnd()));
  EXPECT_EQ(SendMessage(hwnd, kMsg, 5, -7), -2);   // sign-extended to the pointer-sized result
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeout(hwnd, kMsg, 1, 1, SMTO_NORMAL, 1000, &result), 0);
  EXPECT_EQ(result, 2u);
  EXPECT_NE(PostMessage(hwnd, kMsg, 3, 0), 0);
  // PostMessage returns without waiting for the procedure, so delivery has to be confirmed through
  // the recorder.
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, 3));

  const HWND gone = reinterpret_cast<HWND>(static_cast<uintptr_t>(kNoWindow));
  SetLastError(0);
  EXPECT_EQ(PostMessage(gone, kMsg, 0, 0), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessageTimeout(gone, kMsg, 0, 0, SMTO_BLOCK, 100, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // A result of 0 could also be a procedure's real answer, so only GetLastError shows that this
  // send failed.
  EXPECT_EQ(SendMessage(gone, kMsg, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
}  // namespace ketra::test

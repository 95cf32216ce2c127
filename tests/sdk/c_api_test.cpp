// The C API against real threads of this process: sends, posts, the receiving loop, and every
// error number with the thread's last error.
#include <ketra/ketra.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "owner_thread.h"
#include "send_from_child.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

constexpr std::uint32_t kMsg = KETRA_WM_USER + 1;

// Every outcome a broadcast hands its callback, in the order it came.
struct Outcomes {
  std::vector<ketra_broadcast_result> all;
  static void Keep(void* self, const ketra_broadcast_result* outcome) {
    static_cast<Outcomes*>(self)->all.push_back(*outcome);
  }
};
constexpr std::uint32_t kNoWindow = 4'000'000'000u;  // never handed out in a fresh folder

TEST(CApi, SendRunsTheProcedureOnTheOwnerThreadWithItsUserData) {
  OwnerThread owner;
  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message(owner.hwnd(), kMsg, 40, 2, &result), KETRA_OK);
  EXPECT_EQ(result, 42);
  ASSERT_EQ(ketra_send_message_timeout(owner.hwnd(), kMsg, 7, -10, 10'000, &result), KETRA_OK);
  EXPECT_EQ(result, -3);
  ASSERT_EQ(ketra_send_message_ex(owner.hwnd(), kMsg, 1, 1, KETRA_INFINITE,
                                  KETRA_SMTO_BLOCK | KETRA_SMTO_ABORTIFHUNG, &result), KETRA_OK);
  EXPECT_EQ(result, 2);
  for (const Recorder::Seen& s : owner.recorder().All()) {
    EXPECT_EQ(s.threadId, owner.threadId());
    EXPECT_EQ(s.hwnd, owner.hwnd());
  }
  EXPECT_EQ(owner.recorder().Count(kMsg), 3u);
  EXPECT_EQ(ketra_get_last_error(), 0u);
}

// wparam, lparam and the result are 64 bits wide in every direction: from another thread of the
// process (send and post) and from another process (send), with bits above the low 32 set.
TEST(CApi, SixtyFourBitValuesCrossThreadsAndProcessesWhole) {
  OwnerThread owner;
  struct Case {
    std::uint64_t wparam;
    std::int64_t lparam;
  };
  const Case cases[] = {{0xFEDCBA9876543210u, 0x100000005}, {0x8000000000000000u, -0x7FFFFFFFFFFFFFFF}, {1, -0x100000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wparam);
    const auto expected = static_cast<std::int64_t>(c.wparam + static_cast<std::uint64_t>(c.lparam));
    std::int64_t result = 0;
    ASSERT_EQ(ketra_send_message(owner.hwnd(), kMsg, c.wparam, c.lparam, &result), KETRA_OK);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(SendFromAnotherProcess(owner.hwnd(), kMsg + 1, expected, c.wparam, c.lparam).exitCode, 0);
    ASSERT_EQ(ketra_post_message(owner.hwnd(), kMsg + 2, c.wparam, c.lparam), KETRA_OK);
  }
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg + 2, std::size(cases)));
  for (const std::uint32_t msg : {kMsg, kMsg + 1, kMsg + 2}) {
    std::size_t i = 0;
    for (const Recorder::Seen& s : owner.recorder().All()) {
      if (s.msg != msg) continue;
      ASSERT_LT(i, std::size(cases));
      EXPECT_EQ(s.wparam, cases[i].wparam) << "message " << msg;
      EXPECT_EQ(s.lparam, cases[i].lparam) << "message " << msg;
      ++i;
    }
    EXPECT_EQ(i, std::size(cases)) << "message " << msg;
  }
}

TEST(CApi, PostsAreTakenInOrderAndDispatched) {
  OwnerThread owner;
  for (std::uint32_t i = 0; i < 50; ++i) ASSERT_EQ(ketra_post_message(owner.hwnd(), kMsg, i, 0), KETRA_OK);
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, 50));
  std::uint32_t next = 0;
  for (const Recorder::Seen& s : owner.recorder().All()) EXPECT_EQ(s.wparam, next++);
}

TEST(CApi, ASendTimesOutOnAnOwnerThatDoesNotPumpAndIsNeverDelivered) {
  OwnerThread owner(0, /*stalled=*/true);
  std::int64_t result = 99;
  EXPECT_EQ(ketra_send_message_timeout(owner.hwnd(), kMsg, 1, 0, 50, &result), KETRA_ERROR_TIMEOUT);
  EXPECT_EQ(ketra_get_last_error(), static_cast<int>(KETRA_ERROR_TIMEOUT));
  owner.Release();
  // A message sent after the withdrawn one arrives; the withdrawn one never does.
  ASSERT_EQ(ketra_send_message(owner.hwnd(), kMsg + 1, 0, 0, &result), KETRA_OK);
  EXPECT_EQ(owner.recorder().Count(kMsg), 0u);
}

TEST(CApi, ACancelledSendIsWithdrawnAndNeverDeliveredAndTheNextSendGetsItsOwnAnswer) {
  OwnerThread owner(0, /*stalled=*/true);
  int cancel[2] = {-1, -1};
  ASSERT_EQ(pipe(cancel), 0);
  // Readable before the send starts waiting: the wait ends at once, as it would when a signal
  // handler writes to the pipe later.
  ASSERT_EQ(write(cancel[1], "x", 1), 1);
  for (const std::uint32_t timeout : {KETRA_INFINITE, 60'000u}) {
    std::int64_t result = 99;
    EXPECT_EQ(ketra_send_message_cancellable(owner.hwnd(), kMsg, 1, 0, timeout, cancel[0], &result),
              KETRA_ERROR_CANCELLED);
    EXPECT_EQ(ketra_get_last_error(), static_cast<int>(KETRA_ERROR_CANCELLED));
    EXPECT_EQ(result, 0);
  }
  owner.Release();
  std::int64_t result = 0;
  // SMTO_BLOCK cannot be cancelled; plain, it is taken after the withdrawn ones.
  EXPECT_EQ(ketra_send_message_ex(owner.hwnd(), kMsg, 2, 0, KETRA_INFINITE, KETRA_SMTO_BLOCK, &result), KETRA_OK);
  EXPECT_EQ(result, 2);
  char drained = 0;
  ASSERT_EQ(read(cancel[0], &drained, 1), 1);
  ASSERT_EQ(ketra_send_message_cancellable(owner.hwnd(), kMsg + 1, 4, 1, KETRA_INFINITE, cancel[0], &result), KETRA_OK);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(owner.recorder().Count(kMsg), 1u) << "a withdrawn message was delivered";
  close(cancel[0]);
  close(cancel[1]);
  // A descriptor that is not open would end every wait at once, never readable: refused.
  for (const int notOpen : {cancel[0], -2}) {
    EXPECT_EQ(ketra_send_message_cancellable(owner.hwnd(), kMsg, 0, 0, KETRA_INFINITE, notOpen, &result),
              KETRA_ERROR_INVALID_PARAMETER) << notOpen;
  }
  EXPECT_EQ(owner.recorder().Count(kMsg), 1u);
}

TEST(CApi, APostToAFullQueueFailsAndNothingIsLost) {
  OwnerThread owner(0, /*stalled=*/true);
  for (std::uint32_t i = 0; i < KETRA_QUEUE_QUOTA; ++i) {
    ASSERT_EQ(ketra_post_message(owner.hwnd(), kMsg, i, 0), KETRA_OK) << i;
  }
  EXPECT_EQ(ketra_post_message(owner.hwnd(), kMsg, 0, 0), KETRA_ERROR_NOT_ENOUGH_QUOTA);
  owner.Release();
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, KETRA_QUEUE_QUOTA));
}

TEST(CApi, OnlyTheOwnerDestroysAWindowAndItsLastMessagesAreDestroyThenNcDestroy) {
  std::uint32_t hwnd = 0;
  Recorder recorder;
  ASSERT_EQ(ketra_window_create(nullptr, nullptr, &Recorder::Proc, &recorder, 0, &hwnd), KETRA_OK);
  std::thread other([&] { EXPECT_EQ(ketra_window_destroy(hwnd), KETRA_ERROR_ACCESS_DENIED); });
  Join(other, "the other thread's destroy");
  ASSERT_EQ(ketra_window_destroy(hwnd), KETRA_OK);
  const auto seen = recorder.All();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, KETRA_WM_DESTROY);
  EXPECT_EQ(seen[1].msg, KETRA_WM_NCDESTROY);
  std::int64_t result = 0;
  EXPECT_EQ(ketra_send_message(hwnd, kMsg, 0, 0, &result), KETRA_ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(ketra_window_destroy(hwnd), KETRA_ERROR_INVALID_WINDOW_HANDLE);
}

// A message struct is filled as far as its size goes: a longer one (a newer header) has the bytes
// the library does not know zeroed and nothing past its size touched; a shorter one than the
// first published size is refused by peek, get and dispatch alike, and nothing is taken.
TEST(CApi, AMessageIsFilledWithinItsSizeAndATooSmallOneIsRefused) {
  struct Longer {
    ketra_message message;
    std::uint64_t later;  // a field this library does not know
    std::uint64_t beyond;  // past the size given
  };
  std::uint32_t hwnd = 0;
  Recorder recorder;
  ASSERT_EQ(ketra_window_create(nullptr, nullptr, &Recorder::Proc, &recorder, 0, &hwnd), KETRA_OK);
  ASSERT_EQ(ketra_post_message(hwnd, kMsg, 6, -6), KETRA_OK);

  ketra_message small = KETRA_MESSAGE_INIT;
  small.size = sizeof small - 8;
  int found = 0;
  std::int64_t result = 0;
  EXPECT_EQ(ketra_peek_message(&small, 0, 0, 0, KETRA_PM_REMOVE, &found), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_get_message(&small, 0, 0, 0), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_dispatch_message(&small, &result), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(recorder.Count(kMsg), 0u);

  Longer longer;
  std::memset(&longer, 0xA5, sizeof longer);
  longer.message.size = offsetof(Longer, beyond);
  ASSERT_EQ(ketra_peek_message(&longer.message, 0, 0, 0, KETRA_PM_REMOVE, &found), KETRA_OK);
  ASSERT_EQ(found, 1) << "the refused calls took nothing";
  EXPECT_EQ(longer.message.size, offsetof(Longer, beyond));
  EXPECT_EQ(longer.message.hwnd, hwnd);
  EXPECT_EQ(longer.message.msg, kMsg);
  EXPECT_EQ(longer.message.wparam, 6u);
  EXPECT_EQ(longer.message.lparam, -6);
  EXPECT_EQ(longer.later, 0u);
  EXPECT_EQ(longer.beyond, 0xA5A5A5A5A5A5A5A5u);
  ASSERT_EQ(ketra_dispatch_message(&longer.message, &result), KETRA_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(recorder.Count(kMsg), 1u);
  ASSERT_EQ(ketra_window_destroy(hwnd), KETRA_OK);
}

// Dispatching belongs to the thread that owns the window: another thread's dispatch is refused
// and runs nothing, on either thread.
TEST(CApi, OnlyTheOwnerThreadDispatchesToAWindowAndAnotherThreadsDispatchRunsNothing) {
  std::uint32_t hwnd = 0;
  Recorder recorder;
  ASSERT_EQ(ketra_window_create(nullptr, nullptr, &Recorder::Proc, &recorder, 0, &hwnd), KETRA_OK);
  ketra_message m = KETRA_MESSAGE_INIT;
  m.hwnd = hwnd;
  m.msg = kMsg;
  m.wparam = 3;
  m.lparam = 4;
  std::thread other([&] {
    std::int64_t result = 99;
    EXPECT_EQ(ketra_dispatch_message(&m, &result), KETRA_ERROR_ACCESS_DENIED);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ketra_get_last_error(), KETRA_ERROR_ACCESS_DENIED);
  });
  Join(other, "the other thread's dispatch");
  EXPECT_EQ(recorder.Count(kMsg), 0u);

  std::int64_t result = 0;
  ASSERT_EQ(ketra_dispatch_message(&m, &result), KETRA_OK);
  EXPECT_EQ(result, 7);
  const auto seen = recorder.All();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].threadId, ketra_current_thread_id());
  ASSERT_EQ(ketra_window_destroy(hwnd), KETRA_OK);
  result = 99;
  EXPECT_EQ(ketra_dispatch_message(&m, &result), KETRA_OK) << "a window that is gone answers 0";
  EXPECT_EQ(result, 0);
}

// A window of the calling thread: sends call the procedure directly; posts wait in the queue
// for peek and dispatch; thread messages are told apart by the filter.
TEST(CApi, TheCallingThreadsOwnWindowAndQueue) {
  std::uint32_t hwnd = 0;
  Recorder recorder;
  ASSERT_EQ(ketra_window_create(nullptr, nullptr, &Recorder::Proc, &recorder, 0, &hwnd), KETRA_OK);
  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message(hwnd, kMsg, 5, 5, &result), KETRA_OK);
  EXPECT_EQ(result, 10);

  ASSERT_EQ(ketra_post_message(hwnd, kMsg, 1, 0), KETRA_OK);
  ASSERT_EQ(ketra_post_message(0, kMsg, 2, 0), KETRA_OK);  // a thread message to ourselves
  ketra_message m = KETRA_MESSAGE_INIT;
  int found = 0;
  ASSERT_EQ(ketra_peek_message(&m, KETRA_HWND_THREAD_MESSAGES, 0, 0, KETRA_PM_REMOVE, &found), KETRA_OK);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(m.hwnd, 0u);
  EXPECT_EQ(m.wparam, 2u);
  ASSERT_EQ(ketra_peek_message(&m, KETRA_HWND_THREAD_MESSAGES, 0, 0, KETRA_PM_REMOVE, &found), KETRA_OK);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(ketra_peek_message(&m, hwnd, 0, 0, KETRA_PM_NOREMOVE, &found), KETRA_OK);
  ASSERT_EQ(found, 1);
  ASSERT_EQ(ketra_get_message(&m, hwnd, 0, 0), KETRA_OK);  // the same one, now taken
  EXPECT_EQ(m.wparam, 1u);
  ASSERT_EQ(ketra_dispatch_message(&m, &result), KETRA_OK);
  EXPECT_EQ(result, 1);

  ASSERT_EQ(ketra_post_quit_message(7), KETRA_OK);
  ASSERT_EQ(ketra_get_message(&m, 0, 0, 0), KETRA_OK);
  EXPECT_EQ(m.msg, KETRA_WM_QUIT);
  EXPECT_EQ(m.wparam, 7u);
  EXPECT_EQ(ketra_wait_message(20), KETRA_ERROR_TIMEOUT);
  ASSERT_EQ(ketra_window_destroy(hwnd), KETRA_OK);
  EXPECT_EQ(recorder.Count(kMsg), 2u);
}

TEST(CApi, AMessageOnlyWindowIsReachedByItsHandleOnlyAndTheOthersAreListedAndBroadcastTo) {
  OwnerThread shown;
  OwnerThread hidden(KETRA_WINDOW_MESSAGE_ONLY);
  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message(hidden.hwnd(), kMsg, 1, 2, &result), KETRA_OK);
  EXPECT_EQ(result, 3);

  ketra_window_info windows[8]{};
  windows[0].size = sizeof windows[0];
  std::size_t count = 0;
  ASSERT_EQ(ketra_list_windows(windows, 8, &count), KETRA_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(windows[0].hwnd, shown.hwnd());
  EXPECT_EQ(windows[0].pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(std::string(windows[0].program), std::string("ketra_sdk_tests").substr(0, 15));

  Outcomes outcomes;
  ASSERT_EQ(ketra_broadcast(kMsg, 20, 1, 10'000, 0, &Outcomes::Keep, &outcomes, &count), KETRA_OK);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(outcomes.all.size(), 1u);
  EXPECT_EQ(outcomes.all[0].size, sizeof(ketra_broadcast_result));
  EXPECT_EQ(outcomes.all[0].hwnd, shown.hwnd());
  EXPECT_EQ(outcomes.all[0].error, KETRA_OK);
  EXPECT_EQ(outcomes.all[0].result, 21);
  EXPECT_EQ(hidden.recorder().Count(kMsg), 1u);  // the direct send only
}

// Listing counts the windows beyond the room given; a broadcast hands every window's outcome to
// its callback, in handle order, from one call that delivered the message once to each.
TEST(CApi, ListingCountsWindowsBeyondTheRoomAndABroadcastReportsEveryWindowInHandleOrder) {
  OwnerThread a, b, c;
  std::size_t count = 0;
  ASSERT_EQ(ketra_list_windows(nullptr, 0, &count), KETRA_OK);
  EXPECT_EQ(count, 3u);
  Outcomes posted;
  ASSERT_EQ(ketra_broadcast(kMsg, 0, 0, KETRA_INFINITE, KETRA_BROADCAST_POST, &Outcomes::Keep, &posted, &count),
            KETRA_OK);
  EXPECT_EQ(count, 3u);
  std::vector<std::uint32_t> inHandleOrder{a.hwnd(), b.hwnd(), c.hwnd()};
  std::sort(inHandleOrder.begin(), inHandleOrder.end());
  std::vector<std::uint32_t> reported;
  for (const ketra_broadcast_result& r : posted.all) {
    reported.push_back(r.hwnd);
    EXPECT_EQ(r.size, sizeof(ketra_broadcast_result));
    EXPECT_EQ(r.error, KETRA_OK);
  }
  EXPECT_EQ(reported, inHandleOrder);
  for (OwnerThread* o : {&a, &b, &c}) ASSERT_TRUE(o->recorder().WaitFor(kMsg, 1));

  // Without a callback the message still goes to every window, and is counted.
  ASSERT_EQ(ketra_broadcast(kMsg, 0, 0, KETRA_INFINITE, KETRA_BROADCAST_POST, nullptr, nullptr, &count), KETRA_OK);
  EXPECT_EQ(count, 3u);
  for (OwnerThread* o : {&a, &b, &c}) ASSERT_TRUE(o->recorder().WaitFor(kMsg, 2));
  for (OwnerThread* o : {&a, &b, &c}) EXPECT_EQ(o->recorder().Count(kMsg), 2u) << "each window got each broadcast once";
}

TEST(CApi, AConnectionPipelinesPostsAndReadsTheirAcknowledgementsInOrder) {
  OwnerThread owner;
  ketra_connection* connection = nullptr;
  ASSERT_EQ(ketra_connection_open(owner.hwnd(), KETRA_INFINITE, &connection), KETRA_OK);
  for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(ketra_connection_post(connection, kMsg, i, 0), KETRA_OK);
  EXPECT_EQ(ketra_connection_unacknowledged(connection), 100u);
  for (int i = 0; i < 100; ++i) {
    int status = -1;
    ASSERT_EQ(ketra_connection_read_ack(connection, 10'000, &status), KETRA_OK);
    EXPECT_EQ(status, KETRA_OK);
  }
  int status = 0;
  EXPECT_EQ(ketra_connection_read_ack(connection, 0, &status), KETRA_ERROR_INVALID_PARAMETER);
  std::int64_t result = 0;
  ASSERT_EQ(ketra_connection_send(connection, kMsg, 1000, 0, KETRA_INFINITE, &result), KETRA_OK);
  EXPECT_EQ(result, 1000);
  ketra_connection_close(connection);
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, 101));
}

// An owner keeps at most 512 connections (its post service 1024) and drops the least recently
// active idle one to take a new one. A ketra_connection whose connection was dropped so connects
// again, once, for a send and for a post with nothing outstanding: 1400 only for a gone window.
TEST(CApi, AConnectionTheOwnerDroppedAtItsCapConnectsAgainAndOnlyAGoneWindowFails) {
  constexpr std::size_t kConnections = 1100;  // beyond both caps
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t need = 4 * kConnections + 256;  // two sockets a connection, and the owner's ends
  if (limit.rlim_cur < need) {
    if (limit.rlim_max < need) GTEST_SKIP() << "needs " << need << " descriptors; the hard limit is " << limit.rlim_max;
    limit.rlim_cur = need;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  std::optional<OwnerThread> owner(std::in_place);
  const std::uint32_t hwnd = owner->hwnd();
  using Connection = std::unique_ptr<ketra_connection, decltype(&ketra_connection_close)>;
  std::vector<Connection> connections;
  // Failures by error number, so that a fault shows how many and which instead of stopping at one.
  std::map<int, int> failed;
  const auto use = [&failed](ketra_connection* c, std::uint32_t i) {
    std::int64_t result = 0;
    const int sent = ketra_connection_send(c, kMsg, i, 0, 30'000, &result);
    if (sent != KETRA_OK) ++failed[sent];
    if (sent == KETRA_OK && result != static_cast<std::int32_t>(i)) ++failed[-1];
    const int posted = ketra_connection_post(c, kMsg + 1, i, 0);
    int status = -1;
    if (posted != KETRA_OK) {
      ++failed[posted];
    } else if (const int read = ketra_connection_read_ack(c, 30'000, &status); read != KETRA_OK || status != KETRA_OK) {
      ++failed[read != KETRA_OK ? read : status];
    }
  };
  for (std::uint32_t i = 0; i < kConnections; ++i) {
    ketra_connection* c = nullptr;
    ASSERT_EQ(ketra_connection_open(hwnd, KETRA_INFINITE, &c), KETRA_OK) << "connection " << i;
    connections.emplace_back(c, &ketra_connection_close);
    use(c, i);
  }
  EXPECT_TRUE(failed.empty()) << "first round: " << ::testing::PrintToString(failed);
  failed.clear();
  // The owner has dropped the first ones to make room for the later ones: use each again.
  for (std::uint32_t i = 0; i < kConnections; ++i) use(connections[i].get(), i);
  EXPECT_TRUE(failed.empty()) << "second round (error number: how many; -1: a wrong result): "
                              << ::testing::PrintToString(failed);

  owner.reset();  // the window goes with its thread
  std::int64_t result = 0;
  for (const std::size_t i : {std::size_t{0}, kConnections - 1}) {
    EXPECT_EQ(ketra_connection_send(connections[i].get(), kMsg, 0, 0, 30'000, &result),
              KETRA_ERROR_INVALID_WINDOW_HANDLE) << "connection " << i;
    EXPECT_EQ(ketra_connection_post(connections[i].get(), kMsg, 0, 0), KETRA_ERROR_INVALID_WINDOW_HANDLE)
        << "connection " << i;
  }
}

// A window's handle is 1 to 4294967294: every call that takes one refuses the numbers outside
// that range (0 where it means no window, 4294967295) as no window, the same way, without
// reaching any process; the broadcast handle 65535 is no window's either.
TEST(CApi, EveryCallTakingAHandleRefusesTheNumbersOutsideTheRangeAsNoWindow) {
  OwnerThread live;  // a real window about, so that a refusal is not for want of any
  const struct {
    const char* call;
    std::function<int(std::uint32_t)> run;
    std::vector<std::uint32_t> refused;
  } cases[] = {
      {"send", [](std::uint32_t h) { std::int64_t r = 0; return ketra_send_message_timeout(h, kMsg, 0, 0, 1000, &r); },
       {0, KETRA_HWND_THREAD_MESSAGES}},
      {"post", [](std::uint32_t h) { return ketra_post_message_timeout(h, kMsg, 0, 0, 1000); },
       {KETRA_HWND_THREAD_MESSAGES}},
      {"open a connection",
       [](std::uint32_t h) {
         ketra_connection* c = nullptr;
         const int error = ketra_connection_open(h, 1000, &c);
         ketra_connection_close(c);
         return error;
       },
       {0, KETRA_HWND_BROADCAST, KETRA_HWND_THREAD_MESSAGES}},
      {"open a monitor",
       [](std::uint32_t h) {
         ketra_monitor* m = nullptr;
         const int error = ketra_monitor_open(h, 1000, &m);
         ketra_monitor_close(m);
         return error;
       },
       {0, KETRA_HWND_BROADCAST, KETRA_HWND_THREAD_MESSAGES}},
      {"destroy", [](std::uint32_t h) { return ketra_window_destroy(h); },
       {0, KETRA_HWND_BROADCAST, KETRA_HWND_THREAD_MESSAGES}},
      {"set a timer", [](std::uint32_t h) { std::uint64_t id = 0; return ketra_set_timer(h, 1, 100, nullptr, nullptr, &id); },
       {KETRA_HWND_BROADCAST, KETRA_HWND_THREAD_MESSAGES}},
      {"kill a timer", [](std::uint32_t h) { return ketra_kill_timer(h, 1); },
       {KETRA_HWND_BROADCAST, KETRA_HWND_THREAD_MESSAGES}},
  };
  for (const auto& c : cases) {
    for (const std::uint32_t h : c.refused) {
      EXPECT_EQ(c.run(h), KETRA_ERROR_INVALID_WINDOW_HANDLE) << c.call << " " << h;
    }
  }
  EXPECT_EQ(live.recorder().Count(kMsg), 0u);
}

// Every refusal: its number, kept as the thread's last error, and words for it.
TEST(CApi, EachErrorIsReturnedKeptAsTheLastErrorAndHasWords) {
  OwnerThread owner;
  const std::uint32_t live = owner.hwnd();
  std::int64_t result = 0;
  ketra_message m = KETRA_MESSAGE_INIT;
  int found = 0;
  std::size_t count = 0;
  std::uint32_t hwnd = 0;
  ketra_connection* connection = nullptr;
  const struct {
    const char* call;
    std::function<int()> run;
    int expected;
  } cases[] = {
      {"send, NULL result", [&] { return ketra_send_message(live, kMsg, 0, 0, nullptr); }, KETRA_ERROR_INVALID_PARAMETER},
      {"send, no window", [&] { return ketra_send_message(kNoWindow, kMsg, 0, 0, &result); }, KETRA_ERROR_INVALID_WINDOW_HANDLE},
      {"send with time-out, no window", [&] { return ketra_send_message_timeout(kNoWindow, kMsg, 0, 0, 100, &result); }, KETRA_ERROR_INVALID_WINDOW_HANDLE},
      {"send_ex, unknown flag", [&] { return ketra_send_message_ex(live, kMsg, 0, 0, 100, 0x100, &result); }, KETRA_ERROR_INVALID_PARAMETER},
      {"post, no window", [&] { return ketra_post_message(kNoWindow, kMsg, 0, 0); }, KETRA_ERROR_INVALID_WINDOW_HANDLE},
      {"post to a thread without a queue", [&] { return ketra_post_thread_message(0, kMsg, 0, 0); }, KETRA_ERROR_INVALID_THREAD_ID},
      {"broadcast, an unknown flag", [&] { return ketra_broadcast(kMsg, 0, 0, 0, 0x2, nullptr, nullptr, nullptr); }, KETRA_ERROR_INVALID_PARAMETER},
      {"list, NULL array with room", [&] { return ketra_list_windows(nullptr, 4, &count); }, KETRA_ERROR_INVALID_PARAMETER},
      {"peek, remove 2", [&] { return ketra_peek_message(&m, 0, 0, 0, 2, &found); }, KETRA_ERROR_INVALID_PARAMETER},
      {"peek, NULL found", [&] { return ketra_peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, nullptr); }, KETRA_ERROR_INVALID_PARAMETER},
      {"get, NULL message", [&] { return ketra_get_message(nullptr, 0, 0, 0); }, KETRA_ERROR_INVALID_PARAMETER},
      {"peek, another thread's window", [&] { return ketra_peek_message(&m, live, 0, 0, KETRA_PM_REMOVE, &found); }, KETRA_ERROR_INVALID_WINDOW_HANDLE},
      {"get, no window (it would wait for ever)", [&] { return ketra_get_message(&m, kNoWindow, 0, 0); }, KETRA_ERROR_INVALID_WINDOW_HANDLE},
      {"queue status, NULL status", [&] { return ketra_queue_status(KETRA_QS_POSTMESSAGE, nullptr); }, KETRA_ERROR_INVALID_PARAMETER},
      {"queue status, no such kind", [&] { std::uint32_t status = 0; return ketra_queue_status(0x1, &status); }, KETRA_ERROR_INVALID_PARAMETER},
      {"dispatch, NULL message", [&] { return ketra_dispatch_message(nullptr, &result); }, KETRA_ERROR_INVALID_PARAMETER},
      {"create, NULL procedure", [&] { return ketra_window_create(nullptr, nullptr, nullptr, nullptr, 0, &hwnd); }, KETRA_ERROR_INVALID_PARAMETER},
      {"create, unknown flag", [&] { return ketra_window_create(nullptr, nullptr, &Recorder::Proc, nullptr, 0x80, &hwnd); }, KETRA_ERROR_INVALID_PARAMETER},
      {"destroy, no window", [&] { return ketra_window_destroy(kNoWindow); }, KETRA_ERROR_INVALID_WINDOW_HANDLE},
      {"wait, nothing comes",
       [&] {
         // What earlier tests in this process left for this thread would end the wait at once.
         while (ketra_peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, &found) == KETRA_OK && found) {
         }
         return ketra_wait_message(10);
       },
       KETRA_ERROR_TIMEOUT},
      {"connect, no window", [&] { return ketra_connection_open(kNoWindow, 1000, &connection); }, KETRA_ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const auto& c : cases) {
    ketra_set_last_error(0);
    EXPECT_EQ(c.run(), c.expected) << c.call;
    EXPECT_EQ(ketra_get_last_error(), static_cast<int>(c.expected)) << c.call;
    EXPECT_STRNE(ketra_strerror(c.expected), ketra_strerror(-12345)) << c.call;
    // A success afterwards clears it.
    ASSERT_EQ(ketra_send_message(live, kMsg, 0, 0, &result), KETRA_OK);
    EXPECT_EQ(ketra_get_last_error(), 0u) << c.call;
  }
  EXPECT_EQ(connection, nullptr);
  EXPECT_STREQ(ketra_strerror(KETRA_ERROR_INVALID_WINDOW_HANDLE), "no window has this handle");
}

TEST(CApi, TheLastErrorIsKeptPerThread) {
  ketra_set_last_error(1234);
  std::thread other([] {
    EXPECT_EQ(ketra_get_last_error(), 0u);
    EXPECT_EQ(ketra_post_message(kNoWindow, kMsg, 0, 0), KETRA_ERROR_INVALID_WINDOW_HANDLE);
  });
  Join(other, "the other thread's calls");
  EXPECT_EQ(ketra_get_last_error(), 1234u);
}

// The library and its runtime keep one last error per thread. A broadcast goes on past a window
// that fails: the next window's procedure, a window of the caller's called in the middle of the
// broadcast, still sees the caller's last error and not that failure, and the broadcast then
// stores its own result.
TEST(CApi, ABroadcastKeepsOneWindowsFailureFromTheNextProcedureAndEndsWithItsOwnResult) {
  // A name with nothing listening behind it, as a killed process leaves one: first in handle order.
  const std::string stale = std::string(std::getenv("KETRA_RUNTIME_DIR")) + "/1";
  ASSERT_TRUE(std::ofstream(stale).good());
  int seenInProcedure = 0;
  const ketra_window_proc readLastError = [](void* seen, std::uint32_t, std::uint32_t msg, std::uint64_t,
                                             std::int64_t) -> std::int64_t {
    if (msg == kMsg) *static_cast<int*>(seen) = ketra_get_last_error();
    return 0;
  };
  std::uint32_t hwnd = 0;
  ASSERT_EQ(ketra_window_create(nullptr, nullptr, readLastError, &seenInProcedure, 0, &hwnd), KETRA_OK);

  ketra_set_last_error(4242);
  Outcomes outcomes;
  std::size_t count = 0;
  EXPECT_EQ(ketra_broadcast(kMsg, 0, 0, 10'000, 0, &Outcomes::Keep, &outcomes, &count), KETRA_OK);
  ASSERT_EQ(count, 1u) << "the stale name is not a recipient";
  ASSERT_EQ(outcomes.all.size(), 1u);
  EXPECT_EQ(outcomes.all[0].hwnd, hwnd);
  EXPECT_EQ(seenInProcedure, 4242);
  EXPECT_EQ(ketra_get_last_error(), 0u);

  EXPECT_EQ(ketra_window_destroy(hwnd), KETRA_OK);
  std::remove(stale.c_str());  // if the broadcast has not removed it already
}

}  // namespace
}  // namespace ketra::test

namespace ketra::test {
namespace {

// The folder check names what is wrong, and the calls that need the folder refuse it.
TEST(CApi, AnUnsafeRuntimeFolderIsRefusedWithWords) {
  const std::string kept = std::getenv("KETRA_RUNTIME_DIR");
  const std::string open = kept + "/open-to-others";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(setenv("KETRA_RUNTIME_DIR", open.c_str(), 1), 0);
  char words[256];
  const int checked = ketra_check_runtime_folder(words, sizeof words);
  std::size_t count = 0;
  const int listed = ketra_list_windows(nullptr, 0, &count);
  char cut[8];
  const int again = ketra_check_runtime_folder(cut, sizeof cut);
  ASSERT_EQ(setenv("KETRA_RUNTIME_DIR", kept.c_str(), 1), 0);
  EXPECT_EQ(checked, KETRA_ERROR_RUNTIME_UNAVAILABLE);
  EXPECT_NE(std::string(words).find("is open to other users"), std::string::npos) << words;
  EXPECT_NE(std::string(words).find(open), std::string::npos) << words;
  EXPECT_EQ(listed, KETRA_ERROR_RUNTIME_UNAVAILABLE);
  EXPECT_EQ(again, KETRA_ERROR_RUNTIME_UNAVAILABLE);
  EXPECT_EQ(std::strlen(cut), sizeof cut - 1);
  EXPECT_EQ(ketra_check_runtime_folder(nullptr, 0), KETRA_OK);
}

}  // namespace
}  // namespace ketra::test

namespace ketra::test {
namespace {

// This process with its descriptor table full: a soft limit just above what is open, filled up
// with copies of stdin. Both are undone when it goes.
class DescriptorTableFull {
 public:
  DescriptorTableFull() {
    getrlimit(RLIMIT_NOFILE, &kept_);
    rlimit low = kept_;
    low.rlim_cur = std::min<rlim_t>(kept_.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = dup(STDIN_FILENO)) >= 0;) copies_.push_back(fd);
    full_ = errno == EMFILE;
  }
  ~DescriptorTableFull() {
    for (int fd : copies_) close(fd);
    setrlimit(RLIMIT_NOFILE, &kept_);
  }
  bool full() const { return full_; }

 private:
  rlimit kept_{};
  std::vector<int> copies_;
  bool full_ = false;
};

// Out of descriptors, nobody can tell which windows live: listing and broadcasting say so with
// error 4 instead of reporting success with no windows while one lives on another thread.
TEST(CApi, OutOfDescriptorsListingAndBroadcastFailWithError4RatherThanFindNoWindow) {
  OwnerThread owner;
  std::size_t listed = 99;
  std::size_t reached = 99;
  int list = -1;
  int broadcast = -1;
  {
    const DescriptorTableFull full;
    ASSERT_TRUE(full.full()) << "the descriptor table did not fill";
    list = ketra_list_windows(nullptr, 0, &listed);
    broadcast = ketra_broadcast(kMsg, 1, 0, 10'000, 0, nullptr, nullptr, &reached);
  }
  EXPECT_EQ(list, KETRA_ERROR_TOO_MANY_OPEN_FILES) << "listed " << listed;
  EXPECT_EQ(broadcast, KETRA_ERROR_TOO_MANY_OPEN_FILES) << "reached " << reached;
  EXPECT_EQ(owner.recorder().Count(kMsg), 0u) << "a failed broadcast sent nothing";
  // With descriptors again, the same calls find the window.
  ASSERT_EQ(ketra_list_windows(nullptr, 0, &listed), KETRA_OK);
  EXPECT_EQ(listed, 1u);
}

// Words for every number: "error N" for one without words, the same pointer each time (it
// lives as long as the process); the folder's own errors have words of their own.
TEST(CApi, AnyErrorNumberHasLastingWords) {
  for (const int unknown : {-12345, 3, 171, 1234567, INT_MIN, INT_MAX}) {
    const char* words = ketra_strerror(unknown);
    EXPECT_STREQ(words, ("error " + std::to_string(unknown)).c_str());
    EXPECT_EQ(ketra_strerror(unknown), words);
  }
  EXPECT_NE(std::string(ketra_strerror(KETRA_ERROR_BUSY)).find(".lock"), std::string::npos);
}

// The folder the calls use, for words such as "no window has handle N in the runtime folder F".
TEST(CApi, TheRuntimeFolderIsNamedInFullOrCut) {
  const std::string folder = std::getenv("KETRA_RUNTIME_DIR");
  std::size_t length = 0;
  ASSERT_EQ(ketra_get_runtime_folder(nullptr, 0, &length), KETRA_OK);
  EXPECT_EQ(length, folder.size());
  std::vector<char> whole(length + 1, 'x');
  ASSERT_EQ(ketra_get_runtime_folder(whole.data(), whole.size(), &length), KETRA_OK);
  EXPECT_STREQ(whole.data(), folder.c_str());
  char cut[4];
  ASSERT_EQ(ketra_get_runtime_folder(cut, sizeof cut, &length), KETRA_OK);
  EXPECT_EQ(std::string(cut), folder.substr(0, 3));
  EXPECT_EQ(length, folder.size());
  EXPECT_EQ(ketra_get_runtime_folder(cut, sizeof cut, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_get_runtime_folder(nullptr, 8, &length), KETRA_ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace ketra::test

// The calling thread's queue inside an event loop that is not ours (ketra_queue_fd,
// ketra_dispatch_pending), on real threads and processes: the descriptor is readable for each
// kind of work and not when idle, the dispatch does all of it and reports the quit, and a
// level-triggered epoll loop wakes only when there is work.
#include <ketra/ketra.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "owner_thread.h"
#include "send_from_child.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

constexpr std::uint32_t kMsg = KETRA_WM_USER + 21;
constexpr std::uint32_t kFarAheadMs = 3600 * 1000;
constexpr int kBoundMs = static_cast<int>(std::chrono::milliseconds(kBound).count());

bool ReadableNow(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

bool BecomesReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, kBoundMs) == 1 && (p.revents & POLLIN) != 0;
}

struct Dispatched {
  int error = -1;
  int quit = -1;
  int exitCode = -1;
};

Dispatched DispatchPending() {
  Dispatched d;
  d.error = ketra_dispatch_pending(&d.quit, &d.exitCode);
  return d;
}

// Runs `body` on a thread of its own (a queue of its own) that owns one window bound to the
// recorder, once its queue is idle (dispatched and not readable). Joined within kBound.
void OnOwnerThread(Recorder& recorder, const std::function<void(std::uint32_t hwnd, int fd)>& body) {
  std::thread owner([&] {
    std::uint32_t hwnd = 0;
    ASSERT_EQ(ketra_window_create(nullptr, nullptr, &Recorder::Proc, &recorder, 0, &hwnd), KETRA_OK);
    int fd = -1;
    ASSERT_EQ(ketra_queue_fd(&fd), KETRA_OK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(DispatchPending().error, KETRA_OK);
    ASSERT_FALSE(ReadableNow(fd)) << "readable with nothing to do";
    body(hwnd, fd);
    ketra_window_destroy(hwnd);
  });
  Join(owner, "the owner thread's run", kBound);
}

TEST(PendingWork, TheDescriptorIsReadableForEachKindOfWorkUntilItIsDone) {
  // Each case makes work for the owner (from the owner itself or from elsewhere), returning what
  // must be joined once the owner has dispatched; then says what the procedure must have seen.
  struct Case {
    const char* name;
    std::function<std::future<void>(std::uint32_t hwnd, std::uint32_t ownerThread)> makeWork;
    std::uint32_t expectedMsg;
    bool quits;
  };
  std::vector<Case> cases = {
      {"a post from another thread",
       [](std::uint32_t hwnd, std::uint32_t) {
         return std::async(std::launch::async, [hwnd] { EXPECT_EQ(ketra_post_message(hwnd, kMsg, 1, 2), KETRA_OK); });
       },
       kMsg, false},
      {"a thread message from another thread",
       [](std::uint32_t, std::uint32_t ownerThread) {
         return std::async(
             std::launch::async, [ownerThread] { EXPECT_EQ(ketra_post_thread_message(ownerThread, kMsg, 1, 2), KETRA_OK); });
       },
       0, false},
      {"a send from another thread",
       [](std::uint32_t hwnd, std::uint32_t) {
         return std::async(std::launch::async, [hwnd] {
           std::int64_t result = 0;
           EXPECT_EQ(ketra_send_message(hwnd, kMsg, 40, 2, &result), KETRA_OK);
           EXPECT_EQ(result, 42);
         });
       },
       kMsg, false},
      {"a send from another process",
       [](std::uint32_t hwnd, std::uint32_t) {
         return std::async(std::launch::async, [hwnd] { EXPECT_EQ(SendFromAnotherProcess(hwnd, kMsg, 0).exitCode, 0); });
       },
       kMsg, false},
      {"a quit from the owner itself",
       [](std::uint32_t, std::uint32_t) {
         EXPECT_EQ(ketra_post_quit_message(7), KETRA_OK);
         return std::future<void>();
       },
       0, true},
      {"a timer come due",
       [](std::uint32_t hwnd, std::uint32_t) {
         std::uint64_t id = 0;
         EXPECT_EQ(ketra_set_timer(hwnd, 5, 10, nullptr, nullptr, &id), KETRA_OK);
         return std::future<void>();
       },
       KETRA_WM_TIMER, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    OnOwnerThread(recorder, [&](std::uint32_t hwnd, int fd) {
      std::future<void> work = c.makeWork(hwnd, ketra_current_thread_id());
      ASSERT_TRUE(BecomesReadable(fd));
      // Level-triggered: still readable while the work waits.
      EXPECT_TRUE(ReadableNow(fd));
      Dispatched d = DispatchPending();
      // A send from another process takes more than one round: its connection, then its frame.
      while (d.error == KETRA_OK && c.expectedMsg != 0 && recorder.Count(c.expectedMsg) == 0) {
        ASSERT_TRUE(BecomesReadable(fd)) << "the procedure has not run and the descriptor says nothing";
        d = DispatchPending();
      }
      EXPECT_EQ(d.error, KETRA_OK);
      EXPECT_EQ(d.quit, c.quits ? 1 : 0);
      if (c.quits) {
        EXPECT_EQ(d.exitCode, 7);
      }
      // The sender has its answer without more from the owner.
      if (work.valid()) WithinBound("the worker's end", [&] { work.wait(); }, kBound);
      // A timer's next period is far ahead once it is set again: then nothing is left to do.
      if (c.expectedMsg == KETRA_WM_TIMER) {
        std::uint64_t id = 0;
        ASSERT_EQ(ketra_set_timer(hwnd, 5, kFarAheadMs, nullptr, nullptr, &id), KETRA_OK);
      }
      if (!c.quits) {
        ASSERT_EQ(DispatchPending().quit, 0);
      }
      EXPECT_FALSE(ReadableNow(fd)) << "still readable once the work is done";
    });
  }
}

TEST(PendingWork, ATimerFarAheadOrKilledLeavesTheDescriptorQuiet) {
  Recorder recorder;
  OnOwnerThread(recorder, [&](std::uint32_t hwnd, int fd) {
    std::uint64_t id = 0;
    ASSERT_EQ(ketra_set_timer(hwnd, 1, kFarAheadMs, nullptr, nullptr, &id), KETRA_OK);
    EXPECT_FALSE(ReadableNow(fd));
    // Due at once (the shortest period), then killed before anyone looked: nothing is due.
    ASSERT_EQ(ketra_set_timer(hwnd, 2, 1, nullptr, nullptr, &id), KETRA_OK);
    ASSERT_TRUE(BecomesReadable(fd));
    ASSERT_EQ(ketra_kill_timer(hwnd, 2), KETRA_OK);
    EXPECT_FALSE(ReadableNow(fd));
    EXPECT_EQ(recorder.Count(KETRA_WM_TIMER), 0u);
  });
}

TEST(PendingWork, DispatchDeliversEverythingInOrderThenReportsTheQuit) {
  constexpr std::uint64_t kPosts = 200;
  Recorder recorder;
  OnOwnerThread(recorder, [&](std::uint32_t hwnd, int fd) {
    const std::uint32_t ownerThread = ketra_current_thread_id();
    std::thread poster([&] {
      for (std::uint64_t i = 0; i < kPosts; ++i) EXPECT_EQ(ketra_post_message(hwnd, kMsg, i, 0), KETRA_OK);
    });
    std::thread sender([&] {
      std::int64_t result = 0;
      EXPECT_EQ(ketra_send_message(hwnd, kMsg + 2, 1, 1, &result), KETRA_OK);
      EXPECT_EQ(result, 2);
    });
    while (recorder.Count(kMsg) < kPosts || recorder.Count(kMsg + 2) < 1) {
      ASSERT_TRUE(BecomesReadable(fd));
      const Dispatched d = DispatchPending();
      ASSERT_EQ(d.error, KETRA_OK);
      ASSERT_EQ(d.quit, 0);
    }
    Join(poster, "the poster's end", kBound);
    Join(sender, "the sender's answer", kBound);
    std::vector<std::uint64_t> order;
    for (const Recorder::Seen& s : recorder.All()) {
      if (s.msg == kMsg) order.push_back(s.wparam);
      EXPECT_EQ(s.threadId, ownerThread);
    }
    ASSERT_EQ(order.size(), kPosts);
    for (std::uint64_t i = 0; i < kPosts; ++i) EXPECT_EQ(order[i], i);
    // A wake-up may trail the message it announced, taken already: one more round clears it.
    ASSERT_EQ(DispatchPending().quit, 0);
    EXPECT_FALSE(ReadableNow(fd));

    // The quit follows the messages posted before it, all in the one call.
    for (std::uint64_t i = 0; i < 3; ++i) ASSERT_EQ(ketra_post_message(hwnd, kMsg + 3, i, 0), KETRA_OK);
    ASSERT_EQ(ketra_post_quit_message(-4), KETRA_OK);
    ASSERT_TRUE(ReadableNow(fd));
    const Dispatched last = DispatchPending();
    EXPECT_EQ(last.error, KETRA_OK);
    EXPECT_EQ(last.quit, 1);
    EXPECT_EQ(last.exitCode, -4);
    EXPECT_EQ(recorder.Count(kMsg + 3), 3u);
    EXPECT_FALSE(ReadableNow(fd));
  });
}

// A procedure that posts to its own window on every message: never idle.
std::int64_t PostsToItself(void* posted, std::uint32_t hwnd, std::uint32_t msg, std::uint64_t, std::int64_t) {
  if (msg == kMsg) {
    ++*static_cast<std::uint64_t*>(posted);
    ketra_post_message(hwnd, kMsg, 0, 0);
  }
  return 0;
}

TEST(PendingWork, AWindowThatPostsToItselfForEverDoesNotHoldTheDispatch) {
  std::thread owner([] {
    std::uint64_t posted = 0;
    std::uint32_t hwnd = 0;
    ASSERT_EQ(ketra_window_create(nullptr, nullptr, &PostsToItself, &posted, 0, &hwnd), KETRA_OK);
    int fd = -1;
    ASSERT_EQ(ketra_queue_fd(&fd), KETRA_OK);
    ASSERT_EQ(ketra_post_message(hwnd, kMsg, 0, 0), KETRA_OK);
    for (int round = 1; round <= 3; ++round) {
      ASSERT_TRUE(ReadableNow(fd));
      const Dispatched d = DispatchPending();  // returns: the bound is around this thread's join
      EXPECT_EQ(d.error, KETRA_OK);
      EXPECT_EQ(d.quit, 0);
      EXPECT_GT(posted, 0u);
    }
    ASSERT_EQ(ketra_window_destroy(hwnd), KETRA_OK);
    ASSERT_EQ(DispatchPending().error, KETRA_OK);
    EXPECT_FALSE(ReadableNow(fd));
  });
  Join(owner, "three dispatches of a window that posts to itself", kBound);
}

TEST(PendingWork, AnEpollLoopWakesOnlyForWork) {
  // Timers every 10 ms, counted in a level-triggered epoll loop: a descriptor that stayed
  // readable once a timer was taken would wake the loop thousands of times per timer.
  constexpr std::size_t kTimers = 10;
  Recorder recorder;
  OnOwnerThread(recorder, [&](std::uint32_t hwnd, int fd) {
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(epoll, 0);
    epoll_event event{};
    event.events = EPOLLIN;
    ASSERT_EQ(::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event), 0);
    std::uint64_t id = 0;
    ASSERT_EQ(ketra_set_timer(hwnd, 9, 10, nullptr, nullptr, &id), KETRA_OK);
    std::size_t wakes = 0;
    while (recorder.Count(KETRA_WM_TIMER) < kTimers) {
      epoll_event ready{};
      ASSERT_EQ(::epoll_wait(epoll, &ready, 1, kBoundMs), 1);
      ++wakes;
      ASSERT_EQ(DispatchPending().error, KETRA_OK);
    }
    ::close(epoll);
    ASSERT_EQ(ketra_kill_timer(hwnd, 9), KETRA_OK);
    // One wake per period, and a few more at most for a wake that raced a timer's re-arming.
    EXPECT_LE(wakes, 2 * kTimers) << "woken " << wakes << " times for " << kTimers << " timers";
  });
}

struct MonitorCloser {
  void operator()(ketra_monitor* m) const { ketra_monitor_close(m); }
};

// Watches the window, sends it kMsg, and checks the record of that send arrives.
void WatchOneSend(std::uint32_t hwnd) {
  ketra_monitor* opened = nullptr;
  ASSERT_EQ(ketra_monitor_open(hwnd, KETRA_INFINITE, &opened), KETRA_OK);
  const std::unique_ptr<ketra_monitor, MonitorCloser> monitor(opened);
  std::size_t count = 0;
  // The owner's answer first: a message handled before it would have no record.
  while (ketra_monitor_attached(monitor.get()) == 0) {
    ASSERT_TRUE(BecomesReadable(ketra_monitor_fd(monitor.get()))) << "no answer from the owner";
    ASSERT_EQ(ketra_monitor_read(monitor.get(), 0, nullptr, 0, &count), KETRA_OK);
  }
  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message(hwnd, kMsg, 1, 1, &result), KETRA_OK);
  ketra_monitor_record record = KETRA_MONITOR_RECORD_INIT;
  ASSERT_EQ(ketra_monitor_read(monitor.get(), static_cast<std::uint32_t>(kBoundMs), &record, 1, &count), KETRA_OK);
  ASSERT_EQ(count, 1u) << "no record within the bound";
  EXPECT_EQ(record.msg, kMsg);
  EXPECT_EQ(record.result, 2);
}

TEST(PendingWork, AMonitorGetsItsRecordsFromAThreadThatOnlyPollsTheDescriptor) {
  Recorder recorder;
  std::promise<std::uint32_t> created;
  std::thread watcher([&] {
    const std::uint32_t hwnd = Await(created.get_future(), "the owner's window", kBound);
    WatchOneSend(hwnd);
    // Done, or failed: this post ends the owner's loop (a wake-up it sees, unlike a flag of ours).
    EXPECT_EQ(ketra_post_message(hwnd, kMsg + 1, 0, 0), KETRA_OK);
  });
  OnOwnerThread(recorder, [&](std::uint32_t hwnd, int fd) {
    created.set_value(hwnd);
    while (recorder.Count(kMsg + 1) == 0) {
      ASSERT_TRUE(BecomesReadable(fd)) << "nothing to do for the bound, the record unsent";
      ASSERT_EQ(DispatchPending().error, KETRA_OK);
    }
  });
  Join(watcher, "the watcher's end", kBound);
}

TEST(PendingWork, NullArgumentsAreRefusedAndTheDescriptorIsTheThreadsOwn) {
  EXPECT_EQ(ketra_queue_fd(nullptr), KETRA_ERROR_INVALID_PARAMETER);
  int quit = 0;
  EXPECT_EQ(ketra_dispatch_pending(nullptr, &quit), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_dispatch_pending(&quit, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  int mine = -1;
  int again = -1;
  ASSERT_EQ(ketra_queue_fd(&mine), KETRA_OK);
  ASSERT_EQ(ketra_queue_fd(&again), KETRA_OK);
  EXPECT_EQ(mine, again);
  int other = -1;
  std::thread([&] { EXPECT_EQ(ketra_queue_fd(&other), KETRA_OK); }).join();
  EXPECT_NE(other, mine);
}

}  // namespace
}  // namespace ketra::test

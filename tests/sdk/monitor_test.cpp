// Watching windows through the C API: a monitor's records against real sends and posts from this
// process and another one, its end and its refusals with their words, and the windows that
// appear as ketra_window_arrivals gives them. Owners that misbehave are played over a real socket
// in the runtime folder.
#include <ketra/ketra.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "owner_thread.h"
#include "send_from_child.h"

namespace ketra::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kMsg = KETRA_WM_USER + 7;
constexpr std::uint32_t kBoundMs = static_cast<std::uint32_t>(std::chrono::milliseconds(kBound).count());

struct MonitorCloser {
  void operator()(ketra_monitor* m) const { ketra_monitor_close(m); }
};
using Monitor = std::unique_ptr<ketra_monitor, MonitorCloser>;

Monitor Open(std::uint32_t hwnd, std::uint32_t timeoutMs = KETRA_INFINITE) {
  ketra_monitor* opened = nullptr;
  const int error = ketra_monitor_open(hwnd, timeoutMs, &opened);
  EXPECT_EQ(error, KETRA_OK) << ketra_strerror(error);
  return Monitor(opened);
}

std::string Problem(const ketra_monitor* m) {
  char words[512] = "";
  std::size_t length = 0;
  EXPECT_EQ(ketra_monitor_problem(m, words, sizeof words, &length), KETRA_OK);
  EXPECT_EQ(length, std::strlen(words));
  return words;
}

// Reads until the owner has taken the monitor; each read waits on the descriptor a little, the
// loop up to kBound.
bool WaitAttached(ketra_monitor* m) {
  const auto end = Clock::now() + kBound;
  while (ketra_monitor_attached(m) == 0 && Clock::now() < end) {
    std::size_t count = 0;
    if (ketra_monitor_read(m, 50, nullptr, 0, &count) != KETRA_OK) return false;
  }
  return ketra_monitor_attached(m) != 0;
}

// The next `n` records, each waited for up to kBound.
std::vector<ketra_monitor_record> Take(ketra_monitor* m, std::size_t n) {
  std::vector<ketra_monitor_record> records;
  while (records.size() < n) {
    ketra_monitor_record r = KETRA_MONITOR_RECORD_INIT;
    std::size_t count = 0;
    const int error = ketra_monitor_read(m, kBoundMs, &r, 1, &count);
    if (error != KETRA_OK || count == 0) {
      ADD_FAILURE() << "record " << records.size() << " did not come: " << ketra_strerror(error) << " "
                    << Problem(m);
      break;
    }
    records.push_back(r);
  }
  return records;
}

std::string OwnProgramName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Every way a message reaches a window, each with what the record says of it, in order.
TEST(Monitor, RecordsEachMessageWithHowItCameInTheOrderHandled) {
  OwnerThread owner;
  const Monitor m = Open(owner.hwnd());
  ASSERT_TRUE(WaitAttached(m.get())) << Problem(m.get());
  EXPECT_EQ(ketra_monitor_wait_ms(m.get()), KETRA_INFINITE);

  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message(owner.hwnd(), kMsg, 40, 2, &result), KETRA_OK);
  ASSERT_EQ(ketra_post_message(owner.hwnd(), kMsg + 1, 5, -6), KETRA_OK);
  const ChildSend child = SendFromAnotherProcess(owner.hwnd(), kMsg + 2, 0);
  ASSERT_EQ(child.exitCode, 0);

  struct Expected {
    std::uint32_t msg;
    std::uint64_t wparam;
    std::int64_t lparam, result;
    std::uint32_t how, isSend;
    pid_t pid;
    std::string program;
  };
  const std::string self = OwnProgramName();
  const Expected expected[] = {
      {kMsg, 40, 2, 42, KETRA_HOW_LOCAL, 1, getpid(), self},
      {kMsg + 1, 5, -6, 0, KETRA_HOW_LOCAL, 0, getpid(), self},
      // Started as /proc/self/exe, the child is named "exe" by the kernel.
      {kMsg + 2, 0, 0, 0, KETRA_HOW_SENT, 1, child.pid, "exe"},
  };
  const auto records = Take(m.get(), std::size(expected));
  ASSERT_EQ(records.size(), std::size(expected));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const ketra_monitor_record& r = records[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.hwnd, owner.hwnd());
    EXPECT_EQ(r.msg, e.msg);
    EXPECT_EQ(r.wparam, e.wparam);
    EXPECT_EQ(r.lparam, e.lparam);
    EXPECT_EQ(r.result, e.result);
    EXPECT_EQ(r.how, e.how);
    EXPECT_EQ(r.is_send, e.isSend);
    EXPECT_EQ(r.sender_pid, static_cast<std::uint32_t>(e.pid));
    EXPECT_EQ(r.not_shown, 0u);
    EXPECT_EQ(std::string(r.program), e.program);
    EXPECT_EQ(r.program[sizeof r.program - 1], '\0');
    if (i > 0) {
      EXPECT_GE(r.time_us, records[i - 1].time_us);
    }
  }
}

// A reader that asks for fewer records than have come gets exactly that many, in order, and the
// rest on its next reads; the descriptor stays readable until all are taken.
TEST(Monitor, ReadsInBatchesOfTheCallersSizeWithoutLosingAny) {
  OwnerThread owner;
  const Monitor m = Open(owner.hwnd());
  ASSERT_TRUE(WaitAttached(m.get())) << Problem(m.get());
  constexpr std::uint32_t kSends = 10;
  for (std::uint32_t i = 0; i < kSends; ++i) {
    std::int64_t result = 0;
    ASSERT_EQ(ketra_send_message(owner.hwnd(), kMsg, i, 0, &result), KETRA_OK);
  }
  std::vector<std::uint64_t> seen;
  while (seen.size() < kSends) {
    pollfd readable{ketra_monitor_fd(m.get()), POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, static_cast<int>(kBoundMs)), 1) << "the descriptor did not become readable";
    ketra_monitor_record batch[3] = {KETRA_MONITOR_RECORD_INIT};
    std::size_t count = 0;
    ASSERT_EQ(ketra_monitor_read(m.get(), 0, batch, std::size(batch), &count), KETRA_OK) << Problem(m.get());
    ASSERT_LE(count, std::size(batch));
    for (std::size_t i = 0; i < count; ++i) seen.push_back(batch[i].wparam);
  }
  for (std::uint32_t i = 0; i < kSends; ++i) EXPECT_EQ(seen[i], i);
}

// The size in the first record is the stride of the whole array: a caller whose records are
// longer (a newer header) gets each record at its place, its size set to that stride and the
// bytes the library does not know zeroed; a size below the first published one is refused.
TEST(Monitor, TheFirstRecordsSizeIsTheStrideOfTheArray) {
  struct Longer {
    ketra_monitor_record record;
    std::uint64_t later;  // a field this library does not know
  };
  OwnerThread owner;
  const Monitor m = Open(owner.hwnd());
  ASSERT_TRUE(WaitAttached(m.get())) << Problem(m.get());

  ketra_monitor_record tooSmall = KETRA_MONITOR_RECORD_INIT;
  tooSmall.size = sizeof tooSmall - 8;
  std::size_t count = 0;
  EXPECT_EQ(ketra_monitor_read(m.get(), 0, &tooSmall, 1, &count), KETRA_ERROR_INVALID_PARAMETER);

  constexpr std::uint32_t kSends = 3;
  for (std::uint32_t i = 0; i < kSends; ++i) {
    std::int64_t result = 0;
    ASSERT_EQ(ketra_send_message(owner.hwnd(), kMsg, 100 + i, 0, &result), KETRA_OK);
  }
  Longer longer[kSends + 1];
  std::memset(longer, 0xA5, sizeof longer);
  longer[0].record.size = sizeof(Longer);
  std::vector<std::uint64_t> seen;
  for (std::size_t at = 0; seen.size() < kSends;) {
    pollfd readable{ketra_monitor_fd(m.get()), POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, static_cast<int>(kBoundMs)), 1) << "the descriptor did not become readable";
    ASSERT_EQ(ketra_monitor_read(m.get(), 0, reinterpret_cast<ketra_monitor_record*>(longer + at), kSends - at,
                                 &count), KETRA_OK) << Problem(m.get());
    for (std::size_t i = at; i < at + count; ++i) {
      EXPECT_EQ(longer[i].record.size, sizeof(Longer)) << "record " << i;
      EXPECT_EQ(longer[i].later, 0u) << "record " << i;
      EXPECT_EQ(longer[i].record.hwnd, owner.hwnd()) << "record " << i;
      EXPECT_EQ(longer[i].record.msg, kMsg) << "record " << i;
      seen.push_back(longer[i].record.wparam);
    }
    at += count;
    if (at < kSends) longer[at].record.size = sizeof(Longer);  // the next read's first record
  }
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{100, 101, 102}));
  EXPECT_EQ(longer[kSends].record.size, 0xA5A5A5A5u) << "nothing written past the records read";
}

// A window that goes ends its watch: after every record, "gone", the same at every later call.
TEST(Monitor, AWindowThatGoesEndsTheWatchAfterItsLastRecord) {
  auto owner = std::make_unique<OwnerThread>();
  const std::uint32_t hwnd = owner->hwnd();
  const Monitor m = Open(hwnd);
  ASSERT_TRUE(WaitAttached(m.get())) << Problem(m.get());
  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message(hwnd, kMsg, 1, 0, &result), KETRA_OK);
  owner.reset();  // destroys the window
  ASSERT_EQ(Take(m.get(), 1).size(), 1u);
  ketra_monitor_record r = KETRA_MONITOR_RECORD_INIT;
  std::size_t count = 0;
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(ketra_monitor_read(m.get(), kBoundMs, &r, 1, &count), KETRA_ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(ketra_get_last_error(), static_cast<int>(KETRA_ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Problem(m.get()), "window " + std::to_string(hwnd) + " is gone");
  }
  EXPECT_EQ(ketra_monitor_wait_ms(m.get()), 0u);
}

TEST(Monitor, AWindowTakesKetraMonitorLimitMonitorsAndRefusesTheNext) {
  OwnerThread owner;
  std::vector<Monitor> taken;
  for (std::uint32_t i = 0; i < KETRA_MONITOR_LIMIT; ++i) {
    taken.push_back(Open(owner.hwnd()));
    ASSERT_TRUE(WaitAttached(taken.back().get())) << i << ": " << Problem(taken.back().get());
  }
  const Monitor refused = Open(owner.hwnd());
  ketra_monitor_record r = KETRA_MONITOR_RECORD_INIT;
  std::size_t count = 0;
  EXPECT_EQ(ketra_monitor_read(refused.get(), kBoundMs, &r, 1, &count), KETRA_ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_EQ(ketra_monitor_attached(refused.get()), 0);
  EXPECT_EQ(Problem(refused.get()), "window " + std::to_string(owner.hwnd()) + " already has as many monitors as it takes");
  // One gone, the next one is taken.
  taken.pop_back();
  const Monitor next = Open(owner.hwnd());
  EXPECT_TRUE(WaitAttached(next.get())) << Problem(next.get());
}

std::string RuntimeFolder() {
  char folder[4096] = "";
  std::size_t length = 0;
  EXPECT_EQ(ketra_get_runtime_folder(folder, sizeof folder, &length), KETRA_OK);
  return folder;
}

// Plays a window's owner that listens on `<hwnd>.post` and does not behave: the test decides
// what it answers, if anything.
class FakeOwner {
 public:
  explicit FakeOwner(std::uint32_t hwnd) : path_(RuntimeFolder() + "/" + std::to_string(hwnd) + ".post") {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_EQ(listen(listener_, 4), 0);
  }
  ~FakeOwner() {
    if (connection_ >= 0) close(connection_);
    close(listener_);
    unlink(path_.c_str());
  }
  // Takes the monitor's connection (queued already) and writes `bytes` on it.
  void Answer(const std::string& bytes) {
    connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection_, 0) << std::strerror(errno);
    ASSERT_EQ(send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

 private:
  std::string path_;
  int listener_ = -1;
  int connection_ = -1;
};

// What ends a watch before it starts: each with its number and words that name the window.
TEST(Monitor, AnOwnerThatDoesNotAnswerOrAnswersGarbageEndsTheWatchInWords) {
  constexpr std::uint32_t kHwnd = 3'900'000'001u;
  const struct {
    const char* what;
    bool answers;
    std::uint32_t timeoutMs;
    int error;
    const char* words;
  } cases[] = {
      {"silent owner", false, 100, KETRA_ERROR_TIMEOUT,
       "window 3900000001 does not answer: its owner did not take the monitor within 100 ms (the program is "
       "stopped or hung)"},
      {"garbage for an answer", true, KETRA_INFINITE, KETRA_ERROR_RUNTIME_UNAVAILABLE,
       "window 3900000001 is a broken peer: it answered the watch with a bad magic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOwner owner(kHwnd);
    const Monitor m = Open(kHwnd, c.timeoutMs);
    ASSERT_TRUE(m);
    if (c.answers) owner.Answer(std::string(32, 'X'));
    ketra_monitor_record r = KETRA_MONITOR_RECORD_INIT;
    std::size_t count = 0;
    // KETRA_INFINITE: the owner's bound, not the caller's, ends the wait.
    EXPECT_EQ(ketra_monitor_read(m.get(), KETRA_INFINITE, &r, 1, &count), c.error);
    EXPECT_EQ(ketra_monitor_attached(m.get()), 0);
    EXPECT_EQ(ketra_monitor_wait_ms(m.get()), 0u);
    EXPECT_EQ(Problem(m.get()), c.words);
  }
}

TEST(Monitor, BadArgumentsAndAHandleWithNoWindowAreRefused) {
  ketra_monitor* m = nullptr;
  EXPECT_EQ(ketra_monitor_open(4'000'000'000u, KETRA_INFINITE, &m), KETRA_ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(m, nullptr);
  for (const std::uint32_t never : {0u, KETRA_HWND_BROADCAST, KETRA_HWND_THREAD_MESSAGES}) {
    EXPECT_EQ(ketra_monitor_open(never, KETRA_INFINITE, &m), KETRA_ERROR_INVALID_WINDOW_HANDLE) << never;
  }
  EXPECT_EQ(ketra_monitor_open(1, KETRA_INFINITE, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  std::size_t count = 0;
  char words[8];
  EXPECT_EQ(ketra_monitor_read(nullptr, 0, nullptr, 0, &count), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_monitor_problem(nullptr, words, sizeof words, &count), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_monitor_fd(nullptr), -1);
  EXPECT_EQ(ketra_monitor_attached(nullptr), 0);
  EXPECT_EQ(ketra_monitor_wait_ms(nullptr), KETRA_INFINITE);
  ketra_monitor_close(nullptr);

  OwnerThread owner;
  const Monitor live = Open(owner.hwnd());
  EXPECT_EQ(ketra_monitor_read(live.get(), 0, nullptr, 1, &count), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_monitor_read(live.get(), 0, nullptr, 0, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  // Words are cut to the room given, always NUL-terminated; the length is the whole.
  EXPECT_EQ(ketra_monitor_problem(live.get(), words, sizeof words, &count), KETRA_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_STREQ(words, "");
}

struct ArrivalsCloser {
  void operator()(ketra_window_arrivals* a) const { ketra_window_arrivals_close(a); }
};
using Arrivals = std::unique_ptr<ketra_window_arrivals, ArrivalsCloser>;

// Everything the object has to give now, taken two handles at a time.
std::vector<std::uint32_t> ReadAll(ketra_window_arrivals* a) {
  std::vector<std::uint32_t> all;
  std::uint32_t some[2];
  std::size_t count = 0;
  do {
    EXPECT_EQ(ketra_window_arrivals_read(a, some, std::size(some), &count), KETRA_OK);
    all.insert(all.end(), some, some + count);
  } while (count == std::size(some));
  return all;
}

// Waits for the descriptor to say that windows may have appeared, then reads them.
std::vector<std::uint32_t> NextArrivals(ketra_window_arrivals* a) {
  pollfd readable{ketra_window_arrivals_fd(a), POLLIN, 0};
  EXPECT_EQ(poll(&readable, 1, static_cast<int>(kBoundMs)), 1) << "no change was signalled";
  return ReadAll(a);
}

std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The windows there are first, message-only ones too; then each window that appears, once; a
// window that goes is never given; and a read with nothing new gives nothing.
TEST(WindowArrivals, GivesTheWindowsThereAreThenEachThatAppears) {
  OwnerThread before;
  OwnerThread messageOnly(KETRA_WINDOW_MESSAGE_ONLY);
  ketra_window_arrivals* opened = nullptr;
  ASSERT_EQ(ketra_window_arrivals_open(&opened), KETRA_OK);
  const Arrivals arrivals(opened);
  const auto first = ReadAll(arrivals.get());
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
  for (const std::uint32_t hwnd : {before.hwnd(), messageOnly.hwnd()}) {
    EXPECT_EQ(std::count(first.begin(), first.end(), hwnd), 1) << hwnd;
  }
  EXPECT_TRUE(ReadAll(arrivals.get()).empty());

  auto gone = std::make_unique<OwnerThread>();
  const std::uint32_t goneHwnd = gone->hwnd();
  EXPECT_EQ(NextArrivals(arrivals.get()), std::vector<std::uint32_t>{goneHwnd});
  gone.reset();
  OwnerThread a;
  OwnerThread b;
  // Both creations may come as one change or as two.
  std::vector<std::uint32_t> later = NextArrivals(arrivals.get());
  if (later.size() < 2) {
    const auto more = NextArrivals(arrivals.get());
    later.insert(later.end(), more.begin(), more.end());
  }
  EXPECT_EQ(Sorted(later), Sorted({a.hwnd(), b.hwnd()}));
  EXPECT_TRUE(ReadAll(arrivals.get()).empty());
}

TEST(WindowArrivals, BadArgumentsAreRefused) {
  std::size_t count = 0;
  std::uint32_t hwnd = 0;
  EXPECT_EQ(ketra_window_arrivals_open(nullptr), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_window_arrivals_read(nullptr, &hwnd, 1, &count), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_window_arrivals_fd(nullptr), -1);
  ketra_window_arrivals_close(nullptr);
  ketra_window_arrivals* opened = nullptr;
  ASSERT_EQ(ketra_window_arrivals_open(&opened), KETRA_OK);
  const Arrivals arrivals(opened);
  EXPECT_EQ(ketra_window_arrivals_read(arrivals.get(), nullptr, 1, &count), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_window_arrivals_read(arrivals.get(), &hwnd, 1, nullptr), KETRA_ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace ketra::test

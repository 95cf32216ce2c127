// ketra-fault-scenario SCENARIO: one run of an SDK scenario through libketra's C API, in a
// process of its own so that a crash or a hang under an injected fault ends that run only. The
// system calls fail as KETRA_FAULT says (libketra reads it when it is loaded); allocations fail
// as KETRA_FAULT_ALLOC says: "count", or N (the Nth allocation while the scenario runs fails).
//
// Output, one line each on stdout: "outcome ok" or "outcome error N WORDS" (the first documented
// error a call gave), then "allocations N", "descriptors N" and "threads N" (how many more the
// process has than before the run: the driver compares them with a run without faults). Exit
// code 0 when the run kept every promise; 1 with a line "broken: WHAT" on stderr when it did
// not (a message acknowledged but lost or delivered twice, an undocumented error); 2 for bad
// arguments.
#include <dirent.h>
#include <ketra/ketra.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "faults/allocation_seam.h"

namespace {

constexpr std::uint32_t kProbe = KETRA_WM_USER + 1;
constexpr std::uint32_t kStop = KETRA_WM_USER + 2;
constexpr int kMessages = 3;

// What a run found: the first documented error, and every broken promise.
struct Findings {
  int firstError = 0;
  std::vector<std::string> broken;

  // Keeps `error` if it is the first; an error number nobody documented is itself a break.
  // (`documented` is a constant made before the faults: a set built at the call would allocate.)
  void Saw(int error, const char* call, const std::set<int>& documented) {
    if (error == 0) return;
    const ketra::test::allocation::Paused ours;
    if (firstError == 0) firstError = error;
    if (documented.count(error) == 0) {
      broken.push_back(std::string(call) + " gave undocumented error " + std::to_string(error) + " (" +
                       ketra_strerror(error) + ")");
    }
  }
};

const std::set<int> kSendErrors = {KETRA_ERROR_INVALID_WINDOW_HANDLE, KETRA_ERROR_TOO_MANY_OPEN_FILES,
                                   KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE,
                                   KETRA_ERROR_TIMEOUT};
const std::set<int> kPostErrors = {KETRA_ERROR_INVALID_WINDOW_HANDLE, KETRA_ERROR_NOT_ENOUGH_QUOTA,
                                   KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY,
                                   KETRA_ERROR_RUNTIME_UNAVAILABLE};
const std::set<int> kCreateErrors = {KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY,
                                     KETRA_ERROR_RUNTIME_UNAVAILABLE};
const std::set<int> kQueueErrors = {KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY};
const std::set<int> kEveryWindowErrors = {KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE};
const std::set<int> kDestroyErrors = {};

std::size_t Entries(const char* folder) {
  std::size_t n = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

// What a window's procedure saw: how often each probe (by its lparam) arrived. Fixed in size:
// the procedure allocates nothing, so that only the library's allocations fail.
struct Received {
  std::mutex lock;
  std::array<int, kMessages> times{};
};

std::int64_t Procedure(void* userData, std::uint32_t, std::uint32_t msg, std::uint64_t, std::int64_t lparam) {
  if (msg != kProbe) return 0;
  auto* received = static_cast<Received*>(userData);
  std::lock_guard<std::mutex> hold(received->lock);
  if (lparam >= 0 && lparam < kMessages) ++received->times[static_cast<std::size_t>(lparam)];
  return lparam + 1000;
}

// A thread that owns one window and runs its message loop until a kStop thread message comes.
class OwnerThread {
 public:
  OwnerThread(Findings& findings, Received& received) : findings_(findings), received_(received) {
    {
      const ketra::test::allocation::Paused ours;
      thread_ = std::thread([this] { Run(); });
    }
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait(hold, [this] { return started_; });
  }
  ~OwnerThread() {
    if (thread_id_ != 0) {
      // A stop that an allocation failure refused is tried again: only the Nth one fails.
      for (int attempt = 0; attempt < 100 && ketra_post_thread_message(thread_id_, kStop, 0, 0) != 0; ++attempt) {
      }
    }
    thread_.join();
  }
  std::uint32_t hwnd() const { return hwnd_; }

 private:
  void Run() {
    std::uint32_t hwnd = 0;
    const int created = ketra_window_create(nullptr, nullptr, Procedure, &received_, 0, &hwnd);
    {
      std::lock_guard<std::mutex> hold(lock_);
      findings_.Saw(created, "ketra_window_create", kCreateErrors);
      if (created == 0) {
        hwnd_ = hwnd;
        thread_id_ = ketra_current_thread_id();
      }
      started_ = true;
    }
    ready_.notify_all();
    if (created != 0) return;
    int failures = 0;
    for (;;) {
      ketra_message m = KETRA_MESSAGE_INIT;
      const int got = ketra_get_message(&m, 0, 0, 0);
      if (got != 0) {
        std::lock_guard<std::mutex> hold(lock_);
        findings_.Saw(got, "ketra_get_message", kQueueErrors);
        if (++failures == 1000) {
          const ketra::test::allocation::Paused ours;
          findings_.broken.push_back("ketra_get_message failed 1000 times in a row");
          break;
        }
        continue;
      }
      failures = 0;
      if (m.msg == kStop || m.msg == KETRA_WM_QUIT) break;
      ketra_dispatch_message(&m, nullptr);
    }
    const int destroyed = ketra_window_destroy(hwnd);
    std::lock_guard<std::mutex> hold(lock_);
    findings_.Saw(destroyed, "ketra_window_destroy", kDestroyErrors);
  }

  Findings& findings_;
  Received& received_;
  std::mutex lock_;
  std::condition_variable ready_;
  bool started_ = false;
  std::uint32_t hwnd_ = 0;
  std::uint32_t thread_id_ = 0;
  std::thread thread_;
};

// Every acknowledged probe arrived exactly once; a refused one at most once (a send whose
// answer was lost may have run).
void Account(Findings& findings, Received& received, std::span<const bool> acknowledged, bool refusedMayArrive) {
  const ketra::test::allocation::Paused ours;
  for (std::size_t i = 0; i < acknowledged.size(); ++i) {
    const int times = received.times[i];
    if (acknowledged[i] && times != 1) {
      findings.broken.push_back("message " + std::to_string(i) + " was acknowledged and arrived " +
                                std::to_string(times) + " times");
    } else if (!acknowledged[i] && times > (refusedMayArrive ? 1 : 0)) {
      findings.broken.push_back("message " + std::to_string(i) + " was refused and arrived " +
                                std::to_string(times) + " times");
    }
  }
}

void Window(Findings& findings) {
  std::uint32_t hwnd = 0;
  const int created = ketra_window_create(nullptr, nullptr, Procedure, nullptr, 0, &hwnd);
  findings.Saw(created, "ketra_window_create", kCreateErrors);
  if (created == 0) findings.Saw(ketra_window_destroy(hwnd), "ketra_window_destroy", kDestroyErrors);
}

void Messages(Findings& findings, bool post) {
  Received received;
  std::array<bool, kMessages> acknowledged{};
  {
    OwnerThread owner(findings, received);
    if (owner.hwnd() == 0) return;
    for (int i = 0; i < kMessages; ++i) {
      int rc;
      if (post) {
        rc = ketra_post_message(owner.hwnd(), kProbe, 0, i);
        findings.Saw(rc, "ketra_post_message", kPostErrors);
      } else {
        std::int64_t result = 0;
        rc = ketra_send_message_timeout(owner.hwnd(), kProbe, 0, i, 20000, &result);
        findings.Saw(rc, "ketra_send_message_timeout", kSendErrors);
        if (rc == 0 && result != i + 1000) {
          const ketra::test::allocation::Paused ours;
          findings.broken.push_back("send " + std::to_string(i) + " answered " + std::to_string(result));
        }
      }
      acknowledged[static_cast<std::size_t>(i)] = rc == 0;
    }
  }  // the owner took every post before the stop that came after them, and has ended
  Account(findings, received, acknowledged, !post);
}

void List(Findings& findings) {
  Received received;
  OwnerThread owner(findings, received);
  if (owner.hwnd() == 0) return;
  std::array<ketra_window_info, 16> windows{};
  windows[0].size = sizeof windows[0];
  std::size_t count = 0;
  const int rc = ketra_list_windows(windows.data(), windows.size(), &count);
  findings.Saw(rc, "ketra_list_windows", kEveryWindowErrors);
  if (rc != 0) return;
  bool listed = false;
  for (std::size_t i = 0; i < std::min(count, windows.size()); ++i) listed |= windows[i].hwnd == owner.hwnd();
  const ketra::test::allocation::Paused ours;
  if (!listed) findings.broken.push_back("the listing succeeded without the live window " + std::to_string(owner.hwnd()));
}

void Broadcast(Findings& findings) {
  Received received;
  bool answered = false;
  {
    OwnerThread owner(findings, received);
    if (owner.hwnd() == 0) return;
    // The outcome of the owner's window, kept by the callback without allocating.
    struct Ours {
      std::uint32_t hwnd;
      bool seen = false;
      ketra_broadcast_result outcome{};
    } ours{owner.hwnd()};
    const ketra_broadcast_callback keep = [](void* self, const ketra_broadcast_result* outcome) {
      auto& o = *static_cast<Ours*>(self);
      if (outcome->hwnd != o.hwnd) return;
      o.seen = true;
      o.outcome = *outcome;
    };
    const int rc = ketra_broadcast(kProbe, 0, 0, 20000, 0, keep, &ours, nullptr);
    findings.Saw(rc, "ketra_broadcast", kEveryWindowErrors);
    if (rc == 0 && ours.seen) {
      findings.Saw(ours.outcome.error, "ketra_broadcast's outcome", kSendErrors);
      answered = ours.outcome.error == 0;
      const ketra::test::allocation::Paused paused;
      if (answered && ours.outcome.result != 1000) findings.broken.push_back("the broadcast was answered wrongly");
    }
  }  // the owner has ended
  const std::array<bool, 1> acknowledged{answered};
  Account(findings, received, acknowledged, true);
}

const std::map<std::string_view, std::function<void(Findings&)>> kScenarios = {
    {"window", Window},
    {"send", [](Findings& f) { Messages(f, false); }},
    {"post", [](Findings& f) { Messages(f, true); }},
    {"list", List},
    {"broadcast", Broadcast},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || kScenarios.count(argv[1]) == 0) {
    std::fprintf(stderr, "usage: ketra-fault-scenario window|send|post|list|broadcast\n");
    return 2;
  }
  const char* allocation = std::getenv("KETRA_FAULT_ALLOC");
  const std::uint64_t failAllocation =
      allocation == nullptr || std::strcmp(allocation, "count") == 0 ? 0 : std::strtoull(allocation, nullptr, 10);
  const std::size_t descriptors = Entries("/proc/self/fd");
  const std::size_t threads = Entries("/proc/self/task");

  Findings findings;
  ketra::test::allocation::Arm(failAllocation, false);
  try {
    kScenarios.at(argv[1])(findings);
  } catch (const std::bad_alloc&) {
    const ketra::test::allocation::Paused ours;
    findings.broken.push_back("std::bad_alloc escaped a libketra call");
  }
  ketra::test::allocation::Disarm();

  if (findings.firstError == 0) {
    std::printf("outcome ok\n");
  } else {
    std::printf("outcome error %d %s\n", findings.firstError, ketra_strerror(findings.firstError));
  }
  std::printf("allocations %llu\n", static_cast<unsigned long long>(ketra::test::allocation::Count()));
  std::printf("allocation-failed %d\n", ketra::test::allocation::Injected() ? 1 : 0);
  // The calling thread's queue and cached connections are the library's to keep: the driver
  // holds these against a run without faults.
  std::printf("descriptors %lld\n", static_cast<long long>(Entries("/proc/self/fd")) - static_cast<long long>(descriptors));
  std::printf("threads %lld\n", static_cast<long long>(Entries("/proc/self/task")) - static_cast<long long>(threads));
  for (const auto& b : findings.broken) std::fprintf(stderr, "broken: %s\n", b.c_str());
  return findings.broken.empty() ? 0 : 1;
}

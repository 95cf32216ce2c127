// MeasureCreateFree, MeasureIdle and MeasureMemory: what a worker costs to start, to stop, to
// keep idle and to keep in memory.
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "clients/client_lines.h"
#include "clients/client_process.h"
#include "driver/event_loop.h"
#include "figures/figures.h"
#include "figures/proc_stats.h"
#include "figures/stats.h"
#include "hosts/runtime_worker.h"
#include "hosts/server_form.h"

namespace ketra::bench {

namespace {

constexpr int kWorkersForMemory = 100;
constexpr std::chrono::seconds kIdleSpan{2};

std::uint64_t ResidentOf(qint64 pid) {
  const auto kib = ResidentKib(static_cast<pid_t>(pid));
  if (!kib) throw std::runtime_error("no resident set for process " + std::to_string(pid));
  return *kib;
}

// "rss WORKERS KIB" from the worker host.
std::uint64_t RssLine(const std::string& line, int workers) {
  const std::string prefix = "rss " + std::to_string(workers) + " ";
  if (line.compare(0, prefix.size(), prefix) != 0) throw std::runtime_error("unexpected from the worker host: " + line);
  return std::stoull(line.substr(prefix.size()));
}

// A runtime thread's loop with a window and a timer (none: 0) over 2 s: its wake-ups, and its CPU time.
ThreadActivity IdleLoopActivity(rt::UINT timerMs) {
  RuntimeWorker worker(timerMs);
  RunLoopFor(std::chrono::milliseconds(200));  // past the worker's first sleep, as above
  const auto before = ReadThreadActivity(::getpid(), static_cast<pid_t>(worker.threadId()));
  RunLoopFor(kIdleSpan);
  const auto after = ReadThreadActivity(::getpid(), static_cast<pid_t>(worker.threadId()));
  if (!before || !after) throw std::runtime_error("cannot read the timer worker's /proc entries");
  return {after->cpuTicks - before->cpuTicks, after->switches - before->switches};
}

// Timers cost nothing until they are due: the loop's wait ends at the nearest timer's deadline
// and at no other moment. A timer every 100 ms, against them, wakes its thread once a period.
void MeasureIdleTimers(Report& report) {
  const ThreadActivity none = IdleLoopActivity(0);
  const ThreadActivity farAhead = IdleLoopActivity(3600 * 1000);
  const ThreadActivity every100ms = IdleLoopActivity(100);
  report.Add("idle_window_wakeups", static_cast<double>(none.switches), "switches",
             "context switches of a runtime thread with a window and no timer over 2 s");
  report.Add("idle_timer_far_wakeups", static_cast<double>(farAhead.switches), "switches",
             "the same with a timer due in an hour");
  report.Add("idle_timer_far_ticks", static_cast<double>(none.cpuTicks + farAhead.cpuTicks), "ticks",
             "CPU time of both over their 2 s");
  report.Add("timer_100ms_wakeups", static_cast<double>(every100ms.switches), "switches",
             "context switches of a runtime thread with a 100 ms timer over 2 s (20 periods)");
}

}  // namespace

void MeasureCreateFree(const Settings& s, Report& report) {
  ServerForm form;
  std::vector<double> createMs, freeMs;
  for (int i = 0; i < s.createFreeCycles; ++i) {
    const std::int64_t t0 = MonotonicNs();
    form.CreateMsgThread();
    const std::int64_t t1 = MonotonicNs();
    form.FreeMsgThread();
    const std::int64_t t2 = MonotonicNs();
    createMs.push_back(static_cast<double>(t1 - t0) / 1e6);
    freeMs.push_back(static_cast<double>(t2 - t1) / 1e6);
  }
  const std::string cycles = std::to_string(s.createFreeCycles) + " cycles";
  report.Add("create_ms", Median(createMs), "ms", "Create Msg Thread until Edit3 shows the handle: median of " + cycles);
  report.Add("create_p99_ms", Percentile(createMs, 99), "ms", "the same: p99");
  report.Add("free_ms", Median(freeMs), "ms", "Free Msg Thread of an idle worker until it has ended: median of " + cycles);
  report.Add("free_p99_ms", Percentile(freeMs, 99), "ms", "the same: p99");
}

void MeasureIdle(const Settings&, Report& report) {
  ServerForm form;
  form.CreateMsgThread();
  const pid_t tid = form.WorkerThreadId();
  // Create Msg Thread returns once the window exists, a moment before the worker has gone to
  // sleep for the first time; that first sleep is a context switch of starting, not of idling.
  RunLoopFor(std::chrono::milliseconds(200));
  const auto before = ReadThreadActivity(::getpid(), tid);
  RunLoopFor(std::chrono::seconds(2));
  const auto after = ReadThreadActivity(::getpid(), tid);
  if (!before || !after) throw std::runtime_error("cannot read the worker thread's /proc entries");
  report.Add("idle_worker_ticks", static_cast<double>(after->cpuTicks - before->cpuTicks), "ticks",
             "CPU time (utime+stime) of a worker with no client over 2 s");
  report.Add("idle_worker_wakeups", static_cast<double>(after->switches - before->switches), "switches",
             "context switches (voluntary+nonvoluntary) of that worker over the same 2 s");
  MeasureIdleTimers(report);
}

void MeasureMemory(const Settings& s, Report& report) {
  std::vector<double> serverKib, perWorkerKib;
  for (int r = 0; r < s.reps; ++r) {
    EventLoopChild server(KETRA_SERVER, {"--headless"});
    const std::string first = server.ReadLine();
    if (first.rfind("handle ", 0) != 0) throw std::runtime_error("the headless server said: " + first);
    serverKib.push_back(static_cast<double>(ResidentOf(server.pid())));
    server.Terminate();
    server.WaitForEnd();

    EventLoopChild host(KETRA_BENCH_WORKERS, {std::to_string(kWorkersForMemory)});
    const std::uint64_t one = RssLine(host.ReadLine(), 1);
    const std::uint64_t many = RssLine(host.ReadLine(), kWorkersForMemory);
    host.WaitForEnd();
    perWorkerKib.push_back(static_cast<double>(many - one) / (kWorkersForMemory - 1));
  }
  report.Add("server_rss_kib", Median(serverKib), "KiB", "resident set of ketra-server --headless with its one worker");
  report.Add("per_worker_kib", Median(perWorkerKib), "KiB",
             "extra resident set per worker, 1 against " + std::to_string(kWorkersForMemory) + " workers alive");
}

}  // namespace ketra::bench

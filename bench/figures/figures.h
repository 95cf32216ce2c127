// The figures of docs/performance.md, each measured by one function into the report. Every
// figure is the median over `reps` repetitions (a latency also gets its p99, the median of the
// repetitions' p99s); client processes are started afresh for each repetition.
//
// Main thread only, with the Qt application alive and KETRA_RUNTIME_DIR set to a private folder.
#pragma once

#include <cstdint>
#include <string>

#include "figures/report.h"

namespace ketra::bench {

struct Settings {
  int reps = 9;  // the ratios judged sit within a few per cent of their limits: medians of 9 hold still
  std::uint64_t roundTrips = 2000;  // timed round trips per repetition of a latency figure
  std::uint64_t warmup = 200;       // untimed ones first
  std::uint64_t posts = 10'000;     // per repetition of the posted figure: one queue's quota
  std::uint64_t scaleMessages = 8000;  // per repetition of a scale figure, shared by its clients
  int createFreeCycles = 200;
  std::string runtimeDir;           // for the bare chains' sockets too
};

// The bare floors, the socket ping-pong, the runtime send and the end-to-end send, run
// interleaved (one repetition of each in turn) so that a disturbance of the shared machine
// touches all of them alike and their ratios hold.
void MeasureChains(const Settings& s, Report& report);
// Posts as fast as one client can, until the count shows them.
void MeasurePosted(const Settings& s, Report& report);
// 1, 4 and 16 clients at once.
void MeasureScale(const Settings& s, Report& report);
// A flood with a stalled ketra-monitor attached, against the same flood unwatched.
void MeasureStalledMonitor(const Settings& s, Report& report);
// Create Msg Thread and Free Msg Thread.
void MeasureCreateFree(const Settings& s, Report& report);
// An idle worker's CPU time and wake-ups over 2 s.
void MeasureIdle(const Settings& s, Report& report);
// The headless server's resident set, and the extra per worker with 100 of them.
void MeasureMemory(const Settings& s, Report& report);

// The targets, judged on the figures above.
void JudgeTargets(Report& report);

}  // namespace ketra::bench

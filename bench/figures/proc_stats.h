// What the kernel says about a process or one of its threads, from /proc: CPU time and
// context switches of a thread (to prove an idle thread does not poll) and the resident set of
// a process (to weigh a worker).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ketra::bench {

struct ThreadActivity {
  std::uint64_t cpuTicks = 0;  // utime + stime, in clock ticks (sysconf(_SC_CLK_TCK))
  std::uint64_t switches = 0;  // voluntary + nonvoluntary context switches: its wake-ups
};

// Null if the thread does not exist (any more).
std::optional<ThreadActivity> ReadThreadActivity(pid_t pid, pid_t tid);

// VmRSS of the process in KiB; null if it does not exist.
std::optional<std::uint64_t> ResidentKib(pid_t pid);

// The parsers behind them, on the text of a stat file and of a status file.
// utime + stime of a /proc/.../stat line; the command name may hold spaces and parentheses.
std::optional<std::uint64_t> CpuTicksOfStat(const std::string& stat);
// The first number after "key:" at the start of a line of a status file.
std::optional<std::uint64_t> StatusNumber(const std::string& status, const std::string& key);

}  // namespace ketra::bench

/*
 * Reads /proc files whole into strings and parses them with functions that see only text, so the
 * parsing needs no live process. A thread's figures come from both its stat and its status file. A
 * failure at any step, from opening a file to a missing field, comes back as nullopt, so it cannot
 * be taken for a measured zero.
 */
#include "figures/proc_stats.h"

#include <fstream>
#include <sstream>

namespace ketra::bench {

namespace {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<std::uint64_t> CpuTicksOfStat(const std::string& stat) {
  // The name is the one field that may hold anything, so count fields after its last ')'.
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  // For "7 (a) b) S 1" the last ')' follows b, so the first word read here is S, field 3.
  std::istringstream fields(stat.substr(nameEnd + 1));
  // Fields 3 (state) to 13 come before utime (14) and stime (15).
  std::string skipped;
  for (int field = 3; field <= 13; ++field) {
    if (!(fields >> skipped)) return std::nullopt;
  }
  std::uint64_t utime = 0;
  std::uint64_t stime = 0;
  if (!(fields >> utime >> stime)) return std::nullopt;
  return utime + stime;
}

std::optional<std::uint64_t> StatusNumber(const std::string& status, const std::string& key) {
  std::istringstream lines(status);
  // Matched at the start of a line only, so "voluntary_ctxt_switches" does not pick up the
  // "nonvoluntary_ctxt_switches" line.
  const std::string prefix = key + ":";
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream value(line.substr(prefix.size()));
    std::uint64_t number = 0;
    // Skips the blanks after the colon and stops at the unit: "VmRSS:  1234 kB" gives 1234.
    if (value >> number) return number;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ThreadActivity> ReadThreadActivity(pid_t pid, pid_t tid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/";
  const auto stat = ReadFile(dir + "stat");
  const auto status = ReadFile(dir + "status");
  // The thread may end between the two reads, so one text without the other counts as no thread.
  if (!stat || !status) return std::nullopt;
  const auto ticks = CpuTicksOfStat(*stat);
  const auto voluntary = StatusNumber(*status, "voluntary_ctxt_switches");
  const auto nonvoluntary = StatusNumber(*status, "nonvoluntary_ctxt_switches");
  if (!ticks || !voluntary || !nonvoluntary) return std::nullopt;
  return ThreadActivity{*ticks, *voluntary + *nonvoluntary};
}

std::optional<std::uint64_t> ResidentKib(pid_t pid) {
  const auto status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  return StatusNumber(*status, "VmRSS");
}

}  // namespace ketra::bench

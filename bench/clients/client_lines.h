// What a benchmark client process reports on standard output, one line per result, so that the
// driver reads numbers rather than prose:
//   ready                                           connected; waiting for "go" on stdin
//   rep COUNT START_NS END_NS P50_NS P99_NS MAX_NS  one repetition of COUNT round trips
//   post WRITTEN QUEUED REFUSED START_NS END_NS     a burst of posts and their acknowledgements
// Times are CLOCK_MONOTONIC nanoseconds, the one clock all processes of the machine share, so
// the driver can set a client's start against an event it saw itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ketra::bench {

struct RepLine {
  std::uint64_t count = 0;
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
  std::int64_t p50Ns = 0;
  std::int64_t p99Ns = 0;
  std::int64_t maxNs = 0;

  double Seconds() const { return static_cast<double>(endNs - startNs) / 1e9; }
};

struct PostLine {
  std::uint64_t written = 0;
  std::uint64_t queued = 0;
  std::uint64_t refused = 0;  // for a full queue
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;     // the last acknowledgement read
};

std::string Format(const RepLine& line);
std::string Format(const PostLine& line);

// Null unless the whole line is one such record with sane values (end not before start,
// p50 <= p99 <= max, queued + refused == written).
std::optional<RepLine> ParseRepLine(const std::string& line);
std::optional<PostLine> ParsePostLine(const std::string& line);

// CLOCK_MONOTONIC now, in nanoseconds.
std::int64_t MonotonicNs();

}  // namespace ketra::bench

/*
 * Writes benchmark results as space-separated lines and reads them back. Format and the matching
 * parser name the fields in the same order, so a change to one needs the same change in the other.
 * Parsing first checks the shape through ReadFields, then whether the numbers agree with each
 * other.
 */
#include "clients/client_lines.h"

#include <time.h>

#include <sstream>

namespace ketra::bench {

namespace {

// Reads the fields after `tag`; fails on a missing, extra or malformed field.
template <class... T>
bool ReadFields(const std::string& line, const char* tag, T&... fields) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word != tag) return false;
  if (!(... && (in >> fields))) return false;
  std::string extra;
  // Trailing blanks pass, since >> skips them; a further word does not.
  return !(in >> extra);
}

}  // namespace

std::string Format(const RepLine& l) {
  std::ostringstream out;
  out << "rep " << l.count << ' ' << l.startNs << ' ' << l.endNs << ' ' << l.p50Ns << ' ' << l.p99Ns << ' '
      << l.maxNs;
  return out.str();
}

std::string Format(const PostLine& l) {
  std::ostringstream out;
  out << "post " << l.written << ' ' << l.queued << ' ' << l.refused << ' ' << l.startNs << ' ' << l.endNs;
  return out.str();
}

std::optional<RepLine> ParseRepLine(const std::string& line) {
  RepLine l;
  if (!ReadFields(line, "rep", l.count, l.startNs, l.endNs, l.p50Ns, l.p99Ns, l.maxNs)) return std::nullopt;
  // With p50 at least 0, the ordering keeps p99 and max from being negative too.
  if (l.endNs < l.startNs || l.p50Ns < 0 || l.p50Ns > l.p99Ns || l.p99Ns > l.maxNs) return std::nullopt;
  return l;
}

std::optional<PostLine> ParsePostLine(const std::string& line) {
  PostLine l;
  if (!ReadFields(line, "post", l.written, l.queued, l.refused, l.startNs, l.endNs)) return std::nullopt;
  if (l.endNs < l.startNs || l.queued + l.refused != l.written) return std::nullopt;
  return l;
}

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before the multiplication; 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace ketra::bench

#include "client/summary.h"

#include <cmath>
#include <cstdio>

namespace ketra::client {

namespace {

// "N in S s: R msg/s". A run too short for the clock to see counts as 1 ns, not as infinity.
std::string RatePart(std::uint64_t n, double seconds) {
  const double s = seconds > 0 ? seconds : 1e-9;
  char text[96];
  std::snprintf(text, sizeof text, "%llu in %.3f s: %.0f msg/s", static_cast<unsigned long long>(n),
                s, std::round(static_cast<double>(n) / s));
  return text;
}

}  // namespace

std::string SendSummary(std::uint64_t sent, double seconds, const LatencyHistogram& latency) {
  return "sent " + RatePart(sent, seconds) + ", p50 " + std::to_string(latency.Percentile(50)) +
         " us, p99 " + std::to_string(latency.Percentile(99)) + " us, max " +
         std::to_string(latency.Max()) + " us";
}

std::string PostSummary(std::uint64_t posted, double seconds, std::uint64_t queued,
                        std::uint64_t refused) {
  return "posted " + RatePart(posted, seconds) + ", queued " + std::to_string(queued) +
         ", refused " + std::to_string(refused) + " (queue full)";
}

}  // namespace ketra::client

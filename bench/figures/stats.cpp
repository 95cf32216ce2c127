/*
 * Finds percentiles and medians by partial ordering with nth_element instead of a full sort. Each
 * works on its own copy, so the caller's samples keep their order.
 */
#include "figures/stats.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ketra::bench {

double Percentile(std::vector<double> samples, double q) {
  if (samples.empty()) throw std::invalid_argument("a percentile of no samples");
  // Written as a negated range so that a NaN q is refused too.
  if (!(q > 0 && q <= 100)) throw std::invalid_argument("a percentile outside (0, 100]");
  // Rank 1..n of the smallest sample with at least q % of all samples at or below it.
  const auto n = static_cast<double>(samples.size());
  // With 50 samples and q = 99, 49.5 rounds up to rank 50, the largest sample.
  const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(q / 100.0 * n)));
  const auto nth = samples.begin() + static_cast<std::ptrdiff_t>(rank - 1);
  std::nth_element(samples.begin(), nth, samples.end());
  return *nth;
}

double Median(std::vector<double> samples) {
  if (samples.empty()) throw std::invalid_argument("a median of no samples");
  const std::size_t n = samples.size();
  const auto upper = samples.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(samples.begin(), upper, samples.end());
  if (n % 2 == 1) return *upper;
  // nth_element left nothing greater than *upper before it, so the largest there is the lower
  // middle: {4, 1, 3, 2} gives 2 and 3, median 2.5.
  const double lower = *std::max_element(samples.begin(), upper);
  return (lower + *upper) / 2;
}

Latency Summarize(const std::vector<double>& samples) {
  Latency l;
  l.p50 = Percentile(samples, 50);
  l.p99 = Percentile(samples, 99);
  l.max = *std::max_element(samples.begin(), samples.end());
  return l;
}

std::vector<double> ToDoubles(const std::vector<std::int64_t>& samples) {
  return {samples.begin(), samples.end()};
}

}  // namespace ketra::bench

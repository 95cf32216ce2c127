// Order statistics of a benchmark's samples.
//
// A figure is the median over several repetitions of one measurement, so that one disturbed
// repetition on a shared machine moves it little; a latency also gets its p99 (nearest rank:
// the smallest sample that at least 99 % of the samples do not exceed), computed per repetition
// and then taken as the median over the repetitions like every other figure.
#pragma once

#include <cstdint>
#include <vector>

namespace ketra::bench {

// Nearest-rank percentile, q in (0, 100]. Takes the samples by value: it reorders them.
// Throws std::invalid_argument for no samples or q out of range.
double Percentile(std::vector<double> samples, double q);

// The middle sample, or the mean of the two middle ones for an even count.
double Median(std::vector<double> samples);

struct Latency {
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};

Latency Summarize(const std::vector<double>& samples);

// Nanoseconds as integers, as the clients record them.
std::vector<double> ToDoubles(const std::vector<std::int64_t>& samples);

}  // namespace ketra::bench

/*
 * Checks the percentiles, count and maximum that LatencyHistogram reports for the values recorded
 * in it. Small cases have answers known by hand. For larger ones, seeded random values go both
 * into a histogram and into a sorted list, and NearestRank reads the true percentile from the list
 * for comparison.
 */
#include "client/latency_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace ketra::client {
namespace {

// The nearest-rank percentile of a sorted list, computed the slow, obvious way.
std::uint64_t NearestRank(const std::vector<std::uint64_t>& sorted, unsigned percent) {
  // Adding 99 rounds the division up: for 10 values, 99 percent gives 1089 / 100 = 10 and 1
  // percent gives 109 / 100 = 1. Ranks count from 1, and the list must not be empty.
  std::size_t rank = (sorted.size() * percent + 99) / 100;
  if (rank < 1) rank = 1;
  return sorted[rank - 1];
}

TEST(LatencyHistogram, EmptyReportsZero) {
  const LatencyHistogram h;
  EXPECT_EQ(h.Count(), 0u);
  EXPECT_EQ(h.Percentile(50), 0u);
  EXPECT_EQ(h.Percentile(99), 0u);
  EXPECT_EQ(h.Max(), 0u);
}

TEST(LatencyHistogram, OneToHundredGivesTheTextbookRanks) {
  LatencyHistogram h;
  for (std::uint64_t v = 100; v >= 1; --v) h.Record(v);  // order must not matter
  EXPECT_EQ(h.Count(), 100u);
  EXPECT_EQ(h.Percentile(1), 1u);
  EXPECT_EQ(h.Percentile(50), 50u);
  EXPECT_EQ(h.Percentile(99), 99u);
  EXPECT_EQ(h.Percentile(100), 100u);
  EXPECT_EQ(h.Max(), 100u);
}

struct Distribution {
  const char* name;
  std::uint64_t low, high;  // uniform in [low, high]
  std::size_t n;
};

// Below 1024 us the answer is exact; above, never below the truth and at most 1/128 above it.
TEST(LatencyHistogram, MatchesExactPercentilesWithinTheBucketWidth) {
  const Distribution cases[] = {
      {"small, exact", 0, 1023, 5000},
      {"one value", 77, 77, 10},
      {"single sample", 5000, 5000, 1},
      {"milliseconds", 1000, 50'000, 20'000},
      {"seconds", 1'000'000, 30'000'000, 3000},
      {"wide", 0, std::numeric_limits<std::uint32_t>::max(), 3000},
  };
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 random(12345);
  for (const auto& c : cases) {
    std::uniform_int_distribution<std::uint64_t> pick(c.low, c.high);
    std::vector<std::uint64_t> values(c.n);
    LatencyHistogram h;
    for (auto& v : values) {
      v = pick(random);
      h.Record(v);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(h.Max(), values.back()) << c.name;
    for (unsigned p : {1u, 50u, 90u, 99u, 100u}) {
      const std::uint64_t truth = NearestRank(values, p);
      const std::uint64_t got = h.Percentile(p);
      EXPECT_GE(got, truth) << c.name << " p" << p;
      // For a truth of 5000 the slack is 5000 / 128 = 39, so anything from 5000 to 5039 passes.
      EXPECT_LE(got, truth < 1024 ? truth : truth + truth / 128) << c.name << " p" << p;
    }
  }
}

TEST(LatencyHistogram, TakesTheLargestValuesWithoutOverflow) {
  LatencyHistogram h;
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  h.Record(top);
  h.Record(top - 1);
  h.Record(std::uint64_t{1} << 63);
  EXPECT_EQ(h.Max(), top);
  EXPECT_EQ(h.Percentile(100), top);
  // With three values, 1 percent is rank 1, the smallest, which is 2^63.
  EXPECT_GE(h.Percentile(1), std::uint64_t{1} << 63);
}

}  // namespace
}  // namespace ketra::client

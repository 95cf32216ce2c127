/*
 * Pins down the arithmetic behind the latency figures: percentiles by nearest rank, medians, and
 * the summary that combines p50, p99 and the maximum, with small inputs whose answers can be
 * worked out by hand.
 */
#include "figures/stats.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ketra::bench {
namespace {

// The rank is q/100 times the sample count, rounded up, in sorted order. For {1, 2}, q 50 gives
// rank 1 and q 51 gives 1.02, hence rank 2; no value between two samples is made up.
TEST(Percentile, NearestRankOnATable) {
  const std::vector<double> hundred = [] {
    std::vector<double> v;
    for (int i = 100; i >= 1; --i) v.push_back(i);  // unsorted on purpose
    return v;
  }();
  struct Case {
    std::vector<double> samples;
    double q;
    double expected;
  } cases[] = {
      {{7}, 50, 7},       {{7}, 99, 7},        {{1, 2}, 50, 1},       {{1, 2}, 51, 2},
      {{3, 1, 2}, 50, 2}, {{3, 1, 2}, 100, 3}, {hundred, 99, 99},     {hundred, 100, 100},
      {hundred, 1, 1},    {hundred, 0.5, 1},   {hundred, 99.5, 100},  {{5, 5, 9, 1}, 75, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "q " << c.q << " of " << c.samples.size());
    EXPECT_EQ(Percentile(c.samples, c.q), c.expected);
  }
}

// The range leaves out 0 but takes in 100.
TEST(Percentile, RefusesNoSamplesAndOutOfRangeQ) {
  EXPECT_THROW(Percentile({}, 50), std::invalid_argument);
  for (const double q : {0.0, -1.0, 100.01}) EXPECT_THROW(Percentile({1, 2}, q), std::invalid_argument);
}

TEST(Median, OddTakesTheMiddleEvenTheMeanOfTheTwo) {
  EXPECT_EQ(Median({9, 1, 5}), 5);
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(Median({10, 10, 0, 0}), 5);
  EXPECT_EQ(Median({-3}), -3);
  EXPECT_THROW(Median({}), std::invalid_argument);
}

TEST(Summarize, OneSlowSampleMovesOnlyTheTail) {
  std::vector<double> samples(200, 10.0);
  samples[17] = 1000;
  samples[42] = 700;
  samples[99] = 500;
  const Latency l = Summarize(samples);
  EXPECT_EQ(l.p50, 10);
  EXPECT_EQ(l.p99, 500);  // rank 198 of 200: the third slowest
  EXPECT_EQ(l.max, 1000);
}

}  // namespace
}  // namespace ketra::bench

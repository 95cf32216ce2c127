// Latencies of a --count run in microseconds, in constant memory however long the run.
//
// Values below 1024 us each have their own bucket, so typical latencies are reported exactly;
// above that a bucket spans 1/128 of its power of two, so a reported percentile is at most
// 1/128 (under 1 %) above the true one. The maximum is kept exactly. Percentiles use the
// nearest-rank rule: the smallest recorded value with at least p % of all values at or below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ketra::client {

class LatencyHistogram {
 public:
  void Record(std::uint64_t micros);

  std::uint64_t Count() const { return count_; }
  std::uint64_t Max() const { return max_; }
  // percent from 1 to 100; 0 for an empty histogram.
  std::uint64_t Percentile(unsigned percent) const;

 private:
  static constexpr unsigned kExactBits = 10;     // 0 .. 1023 exact
  static constexpr unsigned kSubBucketBits = 7;  // 128 buckets per power of two above
  static constexpr std::size_t kBuckets =
      (std::size_t{1} << kExactBits) + (64 - kExactBits) * (std::size_t{1} << kSubBucketBits);

  static std::size_t BucketOf(std::uint64_t micros);
  static std::uint64_t UpperBoundOf(std::size_t bucket);

  std::vector<std::uint64_t> counts_ = std::vector<std::uint64_t>(kBuckets);  // 62 KiB: kept off the stack
  std::uint64_t count_ = 0;
  std::uint64_t max_ = 0;
};

}  // namespace ketra::client

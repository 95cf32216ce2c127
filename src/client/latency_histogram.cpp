/*
 * Counts latencies in buckets and reads percentiles back from them. BucketOf and UpperBoundOf must
 * stay inverse: the second gives the largest value that the first puts in a bucket.
 */
#include "client/latency_histogram.h"

#include <bit>

namespace ketra::client {

std::size_t LatencyHistogram::BucketOf(std::uint64_t v) {
  constexpr std::uint64_t exact = std::uint64_t{1} << kExactBits;
  if (v < exact) return static_cast<std::size_t>(v);
  const unsigned top = static_cast<unsigned>(std::bit_width(v)) - 1;  // >= kExactBits
  // Takes the 7 bits below the leading one. For 1500, top is 10 and 1500 >> 3 is 187, whose low 7
  // bits are 59, so the bucket is 1024 + 0 + 59 = 1083.
  const std::uint64_t sub = (v >> (top - kSubBucketBits)) & ((std::uint64_t{1} << kSubBucketBits) - 1);
  return static_cast<std::size_t>(exact + (top - kExactBits) * (std::uint64_t{1} << kSubBucketBits) + sub);
}

std::uint64_t LatencyHistogram::UpperBoundOf(std::size_t bucket) {
  constexpr std::size_t exact = std::size_t{1} << kExactBits;
  if (bucket < exact) return bucket;
  const std::size_t rest = bucket - exact;
  const unsigned top = static_cast<unsigned>(rest >> kSubBucketBits) + kExactBits;
  const std::uint64_t sub = rest & ((std::size_t{1} << kSubBucketBits) - 1);
  const std::uint64_t width = std::uint64_t{1} << (top - kSubBucketBits);
  const std::uint64_t low = (std::uint64_t{1} << top) + sub * width;
  // Bucket 1083 gives width 8 and low 1496, so 1503. Subtracting 1 first keeps the last bucket
  // from overflowing 64 bits.
  return low + (width - 1);
}

void LatencyHistogram::Record(std::uint64_t micros) {
  ++counts_[BucketOf(micros)];
  ++count_;
  if (micros > max_) max_ = micros;
}

std::uint64_t LatencyHistogram::Percentile(unsigned percent) const {
  if (count_ == 0) return 0;
  // ceil(percent * count / 100) in integers: a double would turn 99 % of 100 into rank 100.
  std::uint64_t rank = count_ / 100 * percent + (count_ % 100 * percent + 99) / 100;
  if (rank < 1) rank = 1;
  if (rank > count_) rank = count_;
  std::uint64_t seen = 0;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    seen += counts_[b];
    if (seen >= rank) {
      const std::uint64_t bound = UpperBoundOf(b);
      // A bucket's bound can lie above everything recorded: a lone 1500 reports 1500, not 1503.
      return bound < max_ ? bound : max_;
    }
  }
  return max_;
}

}  // namespace ketra::client

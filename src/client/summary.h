// The one-line results of a --count run, in a form scripts can rely on:
//   sent N in S s: R msg/s, p50 A us, p99 B us, max C us
//   posted N in S s: R msg/s, queued Q, refused F (queue full)
// S has three decimals; R, A, B, C are whole numbers.
#pragma once

#include <cstdint>
#include <string>

#include "client/latency_histogram.h"

namespace ketra::client {

std::string SendSummary(std::uint64_t sent, double seconds, const LatencyHistogram& latency);
std::string PostSummary(std::uint64_t posted, double seconds, std::uint64_t queued,
                        std::uint64_t refused);

}  // namespace ketra::client

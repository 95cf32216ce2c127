/*
 * Measures the combined message rate of several client processes and compares the form's counts
 * with the number sent. The clients are launched first, held at "ready" until the last one is
 * warm, then released in a row so that they start close together. Their start and end times are
 * merged into one span for the rate.
 */
#include "clients/client_flood.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "SUnit2.h"
#include "clients/client_process.h"

namespace ketra::bench {

namespace {

constexpr std::uint64_t kWarmup = 20;  // per client, before "go": connects it

}  // namespace

FloodResult RunClientFlood(const ServerForm& form, rt::HWND hwnd, int clients, std::uint64_t each) {
  // Read before a client starts, since warm-up messages are counted too.
  const std::int64_t before = form.Count1();
  std::vector<std::unique_ptr<EventLoopChild>> runs;
  for (int c = 0; c < clients; ++c) {
    runs.push_back(StartClient({"send", std::to_string(hwnd), "--msg", std::to_string(WM_CLIENT_MSG), "--wparam",
                                "1", "--count", std::to_string(each), "--reps", "1", "--warmup",
                                std::to_string(kWarmup), "--wait-go"}));
  }
  for (const auto& run : runs) {
    if (run->ReadLine() != "ready") throw std::runtime_error("a flooding client did not get ready");
  }
  for (const auto& run : runs) run->WriteLine("go");
  std::int64_t start = std::numeric_limits<std::int64_t>::max();
  std::int64_t end = std::numeric_limits<std::int64_t>::min();
  for (const auto& run : runs) {
    for (const RepLine& rep : RepLines(run->WaitForEnd())) {
      start = std::min(start, rep.startNs);
      end = std::max(end, rep.endNs);
    }
  }
  // Warm-up counts here but not in the rate: 4 clients of 1000 add 4 * 1020 = 4080, while the rate
  // divides 4000 by the span.
  const auto expected = before + clients * static_cast<std::int64_t>(each + kWarmup);
  FloodResult result;
  result.miscounted = std::abs(form.Count1() - expected) + std::abs(form.Edit1Number() - expected);
  result.rate = static_cast<double>(each * static_cast<std::uint64_t>(clients)) / (static_cast<double>(end - start) / 1e9);
  return result;
}

}  // namespace ketra::bench

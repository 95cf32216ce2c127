/*
 * Judges a thread hung by two atomics its owner writes, the last look and a waiting flag, against
 * one process-wide threshold.
 */
#include "runtime/queue/hung_watch.h"

#include "sys/system.h"

namespace ketra::rt {

namespace {

constexpr std::uint32_t kDefaultHungThresholdMs = 5000;  // as on the platform
std::atomic<std::uint32_t> hung_threshold_ms{kDefaultHungThresholdMs};

std::uint64_t NowMs() { return sys::MonotonicNs() / 1'000'000; }

}  // namespace

std::uint32_t HungThresholdMs() { return hung_threshold_ms.load(std::memory_order_relaxed); }

void SetHungThresholdMs(std::uint32_t ms) { hung_threshold_ms.store(ms, std::memory_order_relaxed); }

HungWatch::HungWatch() : lastLookMs_(NowMs()) {}

void HungWatch::Looked() {
  lastLookMs_.store(NowMs());
  waiting_.store(false);
}

void HungWatch::WaitBegins() {
  lastLookMs_.store(NowMs());
  waiting_.store(true);
}

// Sleep must not count as neglect: after a 20000 ms wait, clearing the flag without renewing the
// look would give 20000 >= 5000, a hang.
void HungWatch::WaitEnds() { Looked(); }

bool HungWatch::Hung() const {
  if (waiting_.load()) return false;
  const std::uint64_t last = lastLookMs_.load();  // before the clock is read: never after "now"
  // Unsigned: a look later than the clock reading would wrap to a huge age.
  return NowMs() - last >= HungThresholdMs();
}

}  // namespace ketra::rt

/*
 * Throttles a status line against the times its caller passes in: Update draws only once the
 * deadline in nextDraw_ has passed, and Clear erases only what was drawn, so a run that never drew
 * writes nothing.
 */
#include "client/progress_line.h"

#include <utility>

namespace ketra::client {

namespace {
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
constexpr const char* kEraseLine = "\r\033[K";
}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::uint64_t total, std::string verb,
                           Clock::time_point start)
    : err_(err), enabled_(enabled), total_(total), verb_(std::move(verb)), start_(start),
      nextDraw_(start + kQuietStart) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(std::uint64_t done, Clock::time_point now) {
  if (!enabled_ || now < nextDraw_) return;
  nextDraw_ = now + kRedrawEvery;
  // The first deadline lies one second after start_, so the divisor is at least 1. For example,
  // 30000 done after 1.5 s shows 20000 msg/s; any fraction is cut off.
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const auto rate = static_cast<std::uint64_t>(static_cast<double>(done) / seconds);
  err_ << kEraseLine << done << '/' << total_ << ' ' << verb_ << ", " << rate << " msg/s"
       << std::flush;
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  err_ << kEraseLine << std::flush;
  drawn_ = false;
}

}  // namespace ketra::client

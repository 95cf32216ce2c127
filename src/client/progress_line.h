// The live "12000/100000 sent, 19230 msg/s" line on stderr during a long --count run.
//
// Shown only on a terminal and only once the run has lasted a second, so that short runs and
// redirected output stay clean; redrawn at most four times a second in place (carriage return),
// and erased before the summary is printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace ketra::client {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressLine(std::ostream& err, bool enabled, std::uint64_t total, std::string verb,
               Clock::time_point start);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(std::uint64_t done, Clock::time_point now);
  // Erases the line if it was ever drawn. Also done by the destructor.
  void Clear();

 private:
  std::ostream& err_;
  const bool enabled_;
  const std::uint64_t total_;
  const std::string verb_;
  const Clock::time_point start_;
  Clock::time_point nextDraw_;
  bool drawn_ = false;
};

}  // namespace ketra::client

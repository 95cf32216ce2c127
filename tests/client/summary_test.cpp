/*
 * Pins the text and numbers reported to the user: summary lines built from a histogram or plain
 * counts, the exit code and words chosen for an error, and the progress line drawn on a terminal.
 * Elapsed seconds and time points are passed in as arguments, so no test sleeps and the expected
 * text can be exact.
 */
#include "client/summary.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "client/exit_codes.h"
#include "client/progress_line.h"
#include "runtime/base/errors.h"  // rt:: error numbers, equal to the C API's
#include "runtime/base/types.h"

namespace ketra::client {
namespace {

TEST(Summary, SendLineHasTheDocumentedForm) {
  LatencyHistogram h;
  for (std::uint64_t v = 1; v <= 1000; ++v) h.Record(v < 990 ? 45 : 80 + v - 990);  // 989 x 45, then 80..90
  // The rate is rounded: 1000 / 0.052 is 19230.8, shown as 19231. Values 990 to 1000 record 80 to
  // 90, so the 990th sample in order, the 99th percentile, is 80.
  EXPECT_EQ(SendSummary(1000, 0.052, h),
            "sent 1000 in 0.052 s: 19231 msg/s, p50 45 us, p99 80 us, max 90 us");
}

TEST(Summary, PostLineCountsQueuedAndRefused) {
  EXPECT_EQ(PostSummary(10050, 0.5, 10000, 50),
            "posted 10050 in 0.500 s: 20100 msg/s, queued 10000, refused 50 (queue full)");
}

TEST(Summary, AnInstantRunGivesAFiniteRate) {
  const std::string line = PostSummary(3, 0.0, 3, 0);
  // Zero seconds must not print as inf or nan, so the pattern takes only digits for the rate and
  // leaves their value open.
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(posted 3 in 0\.000 s: [0-9]+ msg/s, queued 3, refused 0 \(queue full\))")))
      << line;
}

struct Failure {
  rt::DWORD error;
  rt::UINT timeoutMs;
  int exitCode;
  const char* words;
};

TEST(ExitCodes, EachFailureHasItsCodeAndWords) {
  const Failure cases[] = {
      {rt::ERROR_INVALID_WINDOW_HANDLE, rt::INFINITE, kExitNoWindow, "no window has handle 42"},
      {rt::ERROR_NOT_ENOUGH_QUOTA, rt::INFINITE, kExitQueueFull, "message queue of window 42 is full"},
      {rt::ERROR_TIMEOUT, 500, kExitNoAnswer, "window 42 did not answer within 500 ms"},
      {rt::ERROR_RUNTIME_UNAVAILABLE, rt::INFINITE, kExitFailure, "runtime folder"},
      {rt::ERROR_ACCESS_DENIED, rt::INFINITE, kExitFailure, "window 42: access denied"},
      {rt::ERROR_SUCCESS, rt::INFINITE, kExitOk, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitCodeFor(c.error), c.exitCode) << c.error;
    const std::string words = DescribeFailure(c.error, 42, c.timeoutMs);
    EXPECT_NE(words.find(c.words), std::string::npos) << c.error << " gave: " << words;
  }
}

using Clock = ProgressLine::Clock;
using std::chrono::milliseconds;

TEST(ProgressLine, StaysQuietForTheFirstSecondAndWhenNotATerminal) {
  const Clock::time_point t0{};
  std::ostringstream quiet, early;
  {
    ProgressLine off(quiet, false, 100, "sent", t0);
    off.Update(50, t0 + milliseconds(5000));
  }
  {
    ProgressLine on(early, true, 100, "sent", t0);
    on.Update(50, t0 + milliseconds(999));
  }
  EXPECT_EQ(quiet.str(), "");
  EXPECT_EQ(early.str(), "");
}

TEST(ProgressLine, RedrawsInPlaceAtMostFourTimesASecondAndErasesItself) {
  const Clock::time_point t0{};
  std::ostringstream err;
  {
    ProgressLine line(err, true, 10000, "sent", t0);
    line.Update(2000, t0 + milliseconds(1000));
    line.Update(2100, t0 + milliseconds(1100));  // too soon: skipped
    // Drawn because 250 ms have passed since the last drawing at 1000; the skipped call at 1100
    // must not restart that wait. The rate runs from t0: 2500 in 1.25 s is 2000. The closing erase
    // comes from the destructor, so the scope ends before the text is read.
    line.Update(2500, t0 + milliseconds(1250));
  }
  EXPECT_EQ(err.str(),
            "\r\033[K2000/10000 sent, 2000 msg/s"
            "\r\033[K2500/10000 sent, 2000 msg/s"
            "\r\033[K");
}

}  // namespace
}  // namespace ketra::client

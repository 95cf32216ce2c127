// --count: many messages to one window over one connection, timed.
//
// Sends go one at a time, each timed on its own. Posts are pipelined: up to kPostWindow requests
// are in flight before the oldest acknowledgement is read, so the rate measures the window's
// owner rather than the round trip, while the unread replies stay bounded. A post refused for
// a full queue is counted and the run goes on; any other failure ends the run, and the error
// then says how many posts were queued and how many refused, so that they can be matched
// against what the window counted.
#include <chrono>
#include <cstdint>
#include <string>

#include "client/actions.h"
#include "client/exit_codes.h"
#include "client/latency_histogram.h"
#include "client/progress_line.h"
#include "client/summary.h"
#include "client/connection.h"

namespace ketra::client {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPostWindow = 256;
// Reading the clock per post would cost more than the post's own system call; the progress
// line does not need that precision.
constexpr std::uint64_t kPostsPerClockRead = 64;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int SendsStopped(const Options& o, const Console& console, std::uint64_t done, std::uint32_t error) {
  console.err << "ketra-send: stopped after " << done << " of " << o.count << " messages: "
              << DescribeFailure(error, o.hwnd, o.timeoutMs) << '\n';
  return ExitCodeFor(error);
}

int SendSeries(ketra_connection* connection, const Options& o, const Console& console) {
  LatencyHistogram latency;
  const Clock::time_point start = Clock::now();
  ProgressLine progress(console.err, console.errIsTerminal, o.count, "sent", start);
  for (std::uint64_t i = 0; i < o.count; ++i) {
    const Clock::time_point before = Clock::now();
    std::int64_t result = 0;
    const int error = ketra_connection_send(connection, o.msg, o.wParam, o.lParam, o.timeoutMs, &result);
    if (error != KETRA_OK) {
      progress.Clear();
      return SendsStopped(o, console, i, static_cast<std::uint32_t>(error));
    }
    const Clock::time_point after = Clock::now();
    latency.Record(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(after - before).count()));
    progress.Update(i + 1, after);
  }
  const double seconds = SecondsSince(start);
  progress.Clear();
  console.out << SendSummary(o.count, seconds, latency) << '\n';
  return kExitOk;
}

// What became of the posts written so far; whatever is not counted here was never answered.
struct PostTally {
  std::uint64_t written = 0;
  std::uint64_t queued = 0;
  std::uint64_t refused = 0;  // for a full queue
  std::uint64_t failed = 0;   // refused for any other reason
};

// Reads one acknowledgement. False with `*error` set for anything but "queued" or "queue full".
bool ReadAck(ketra_connection* connection, std::uint32_t timeoutMs, PostTally& tally, std::uint32_t* error) {
  int status = KETRA_OK;
  const int read = ketra_connection_read_ack(connection, timeoutMs, &status);
  if (read != KETRA_OK) {
    *error = static_cast<std::uint32_t>(read);
    return false;
  }
  if (status == KETRA_OK) {
    ++tally.queued;
  } else if (status == KETRA_ERROR_NOT_ENOUGH_QUOTA) {
    ++tally.refused;
  } else {
    ++tally.failed;
    *error = static_cast<std::uint32_t>(status);
    return false;
  }
  return true;
}

// After a refusal, the posts still in flight are answered too (a window that refuses one, e.g.
// because it is closing, refuses those as well), so that every post it queued is counted.
// Stops at the first that does not come.
void ReadRemainingAcks(ketra_connection* connection, std::uint32_t timeoutMs, PostTally& tally) {
  std::uint32_t ignored = KETRA_OK;
  // A lost connection or a time-out leaves no acknowledgement to wait for, which ends the loop.
  while (ketra_connection_unacknowledged(connection) > 0) ReadAck(connection, timeoutMs, tally, &ignored);
}

// E.g. "stopped after 5000 of 100000 posts (4000 queued, 700 refused for a full queue,
// 290 not taken, 10 unanswered): no window has handle 123", the words for the first post not
// taken (or for the failure that left the rest unanswered).
int PostsStopped(const Options& o, const Console& console, const PostTally& tally,
                 std::uint32_t error) {
  const std::uint64_t answered = tally.queued + tally.refused + tally.failed;
  console.err << "ketra-send: stopped after " << tally.written << " of " << o.count << " posts ("
              << tally.queued << " queued, " << tally.refused << " refused for a full queue";
  if (tally.failed > 0) console.err << ", " << tally.failed << " not taken";
  if (tally.written > answered) console.err << ", " << tally.written - answered << " unanswered";
  console.err << "): " << DescribeFailure(error, o.hwnd, WaitBoundMs(o)) << '\n';
  return ExitCodeFor(error);
}

// Each acknowledgement is waited for at most --timeout, or without it the library's post bound:
// a stopped window never holds the run up for ever.
int PostSeries(ketra_connection* connection, const Options& o, const Console& console) {
  PostTally tally;
  const Clock::time_point start = Clock::now();
  ProgressLine progress(console.err, console.errIsTerminal, o.count, "posted", start);
  std::uint32_t error = KETRA_OK;
  const auto stop = [&] {
    if (tally.failed > 0) ReadRemainingAcks(connection, WaitBoundMs(o), tally);
    progress.Clear();
    return PostsStopped(o, console, tally, error);
  };
  while (tally.written < o.count) {
    if (ketra_connection_unacknowledged(connection) >= kPostWindow &&
        !ReadAck(connection, WaitBoundMs(o), tally, &error)) {
      return stop();
    }
    if (const int posted = ketra_connection_post(connection, o.msg, o.wParam, o.lParam); posted != KETRA_OK) {
      error = static_cast<std::uint32_t>(posted);
      return stop();
    }
    ++tally.written;
    if (tally.written % kPostsPerClockRead == 0) progress.Update(tally.written, Clock::now());
  }
  while (ketra_connection_unacknowledged(connection) > 0) {
    if (!ReadAck(connection, WaitBoundMs(o), tally, &error)) return stop();
  }
  const double seconds = SecondsSince(start);
  progress.Clear();
  console.out << PostSummary(o.count, seconds, tally.queued, tally.refused) << '\n';
  if (tally.refused > 0) {
    console.err << "ketra-send: " << tally.refused << " of " << o.count << " posts were refused: "
                << DescribeFailure(KETRA_ERROR_NOT_ENOUGH_QUOTA, o.hwnd, WaitBoundMs(o)) << '\n';
    return kExitQueueFull;
  }
  return kExitOk;
}

}  // namespace

int SendOrPostSeries(const Options& o, const Console& console) {
  std::uint32_t error = KETRA_OK;
  const Connection connection = OpenConnection(o.hwnd, o.timeoutMs, &error);
  if (!connection) {
    console.err << "ketra-send: " << DescribeFailure(error, o.hwnd, o.timeoutMs) << '\n';
    return ExitCodeFor(error);
  }
  return o.post ? PostSeries(connection.get(), o, console) : SendSeries(connection.get(), o, console);
}

}  // namespace ketra::client

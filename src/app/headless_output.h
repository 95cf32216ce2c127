// The headless server's standard output, written by a thread of its own: the main thread, and
// through Synchronize the message thread, must never wait for whoever reads the lines (a full
// pipe would stop every send, and the signals that end the server with them).
//
// Every line waits in a queue of kQueueLimit bytes for the writer. Once that is full (nobody has
// read for a while), the counts, being cumulative, are coalesced: a channel's value not yet
// written is replaced by its newer one, so a slow reader sees fewer lines, but the latest value
// of each channel still comes before "closed". A closed output (EPIPE) is said once on standard
// error; the server serves on.
//
// Thread rule: any thread may call the methods; only the writer thread writes to the descriptor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class HeadlessOutput {
 public:
  // Starts the writer thread on `fd`; throws std::system_error if it cannot be started. The
  // object must live as long as the process (the writer is detached: it may be blocked in a
  // write when the process ends).
  explicit HeadlessOutput(int fd);
  HeadlessOutput(const HeadlessOutput&) = delete;
  HeadlessOutput& operator=(const HeadlessOutput&) = delete;

  void Handle(const std::string& handle);          // "handle N"
  void Count(int channel, std::int32_t value);      // "channel1 N" / "channel2 N"
  void Closed();                                    // "closed", after every count given before
  // Waits at most `bound` until everything given so far is written (or the output is closed).
  // True if nothing is left.
  bool Drain(std::chrono::milliseconds bound);

 private:
  // Beyond a pipe's worth of unread lines in the pipe, this much more waits here.
  static constexpr std::size_t kQueueLimit = 64 * 1024;

  struct Pending {
    std::string lines;  // in the order given
    std::optional<std::int32_t> channel1, channel2;  // newer than `lines`, once it was full
    bool closed = false;
    bool empty() const { return lines.empty() && !channel1 && !channel2 && !closed; }
  };

  void Give(const std::function<void(Pending&)>& change);
  void WriteForever();                    // the writer thread
  bool WriteAll(const std::string& text);  // false once the output is closed

  const int fd_;
  std::mutex mu_;
  std::condition_variable changed_;  // something to write, or it was written
  Pending pending_;                  // guarded by mu_
  bool writing_ = false;             // guarded by mu_: the writer holds lines not yet out
  bool broken_ = false;              // writer thread only
};

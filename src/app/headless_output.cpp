/*
 * Moves lines from whichever thread reports an event to one detached writer thread. Callers change
 * a shared pending record under the mutex through Give and return without touching the descriptor.
 * WriteForever takes the whole record, releases the mutex and only then writes, so a blocked write
 * holds up no caller.
 */
#include "headless_output.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <thread>

#include "sys/system.h"

HeadlessOutput::HeadlessOutput(int fd) : fd_(fd) {
  std::thread([this] { WriteForever(); }).detach();
}

void HeadlessOutput::Give(const std::function<void(Pending&)>& change) {
  {
    std::lock_guard lock(mu_);
    change(pending_);
  }
  // Wakes all, since Drain and the writer wait on the same condition variable.
  changed_.notify_all();
}

void HeadlessOutput::Handle(const std::string& handle) {
  Give([&](Pending& p) { p.lines += "handle " + handle + "\n"; });
}

void HeadlessOutput::Count(int channel, std::int32_t value) {
  Give([&](Pending& p) {
    // Tested before appending, so the queue may pass the limit by one line: at 65535 bytes a line
    // still goes in. Lines only shrink when the writer takes everything, so coalesced values stay
    // newer than them.
    if (p.lines.size() < kQueueLimit) {
      p.lines += (channel == 1 ? "channel1 " : "channel2 ") + std::to_string(value) + "\n";
    } else {
      (channel == 1 ? p.channel1 : p.channel2) = value;
    }
  });
}

void HeadlessOutput::Closed() {
  Give([](Pending& p) { p.closed = true; });
}

bool HeadlessOutput::Drain(std::chrono::milliseconds bound) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, bound, [this] { return pending_.empty() && !writing_; });
}

void HeadlessOutput::WriteForever() {
  for (;;) {
    Pending taken;
    {
      std::unique_lock lock(mu_);
      writing_ = false;
      changed_.notify_all();  // for Drain
      changed_.wait(lock, [this] { return !pending_.empty(); });
      taken = std::move(pending_);
      // A moved-from optional still holds a value; without this reset the counts would be written
      // again and again.
      pending_ = Pending{};
      writing_ = true;
    }
    std::string text = std::move(taken.lines);
    if (taken.channel1) text += "channel1 " + std::to_string(*taken.channel1) + "\n";
    if (taken.channel2) text += "channel2 " + std::to_string(*taken.channel2) + "\n";
    if (taken.closed) text += "closed\n";
    // After a failure the loop goes on taking and discarding, so Drain still sees an empty queue.
    if (!broken_) broken_ = !WriteAll(text);
  }
}

bool HeadlessOutput::WriteAll(const std::string& text) {
  std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  while (!rest.empty()) {
    const auto written = ketra::sys::Write(fd_, rest);
    if (!written && (written.error().code() == EAGAIN || written.error().code() == EWOULDBLOCK)) {
      // An output left non-blocking by whoever opened it: this thread may wait for room.
      pollfd p{fd_, POLLOUT, 0};
      if (ketra::sys::Poll({&p, 1}, ketra::sys::Deadline::Never())) continue;
    }
    if (!written) {
      // Nobody reads any more (EPIPE) or the output failed otherwise: the lines are only a
      // report, so the server serves on without them.
      std::fprintf(stderr, "ketra-server: standard output failed (%s): no more lines will be written\n",
                   written.error().Text().c_str());
      return false;
    }
    // A write may accept only part of the text; the remainder goes round again.
    rest = rest.subspan(*written);
  }
  return true;
}

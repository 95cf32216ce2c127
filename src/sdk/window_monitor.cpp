#include "sdk/window_monitor.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "runtime/base/errors.h"
#include "runtime/transport/handle_space.h"
#include "sys/system.h"

namespace ketra::sdk {

namespace {

constexpr std::uint32_t kWatchSeq = 1;
// The monitor watches in wire::kVersion and takes records of that version only.
constexpr std::size_t kRecordSize = rt::wire::RecordSize(rt::wire::kVersion);
constexpr std::size_t kHowAt = 64;  // the byte that says how, in a record of version 2

// Which header byte made a frame unreadable, for the words of a broken peer.
std::string WhatIsWrong(const std::uint8_t* frame) {
  if (frame[0] != rt::wire::kMagic0 || frame[1] != rt::wire::kMagic1) return "a bad magic";
  if (frame[2] != rt::wire::kVersion) return "an unknown version " + std::to_string(frame[2]);
  if (frame[3] == static_cast<std::uint8_t>(rt::wire::Kind::Record)) {
    return "a record of an unknown kind of delivery " + std::to_string(frame[kHowAt] & ~rt::wire::kRecordSendBit);
  }
  return "a frame of kind " + std::to_string(frame[3]);
}

// "10 s", or "1500 ms" for a bound that is no whole number of seconds.
std::string Span(std::uint32_t ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

ketra_monitor_record Copy(const rt::wire::Record& from) {
  ketra_monitor_record out{};
  ketra_monitor_record* to = &out;
  to->time_us = from.timeUs;
  to->proc_ns = from.procNs;
  to->hwnd = from.hwnd;
  to->msg = from.msg;
  to->wparam = from.wParam;
  to->lparam = from.lParam;
  to->result = from.result;
  to->sender_pid = from.senderPid;
  to->not_shown = from.notShown;
  to->how = static_cast<std::uint32_t>(from.how);
  to->is_send = from.send ? 1 : 0;
  static_assert(sizeof to->program > rt::wire::kProgramSize, "room for the name and its NUL");
  std::memcpy(to->program, from.program.data(), from.program.size());
  to->data_tag = from.dataTag;
  to->data_size = from.dataSize;
  return out;
}

}  // namespace

std::unique_ptr<WindowMonitor> WindowMonitor::Open(rt::HWND hwnd, std::uint32_t boundMs, rt::DWORD* error) {
  // The owner has the same bound to accept the connection as to answer the request on it.
  sys::UniqueFd fd = rt::handles::Connect(hwnd, rt::handles::Port::Post, sys::Deadline::AfterMs(boundMs), error);
  if (!fd) return nullptr;
  auto monitor = std::make_unique<WindowMonitor>(hwnd, std::move(fd), boundMs);
  monitor->SendWatch();
  return monitor;
}

WindowMonitor::WindowMonitor(rt::HWND hwnd, sys::UniqueFd fd, std::uint32_t boundMs)
    : hwnd_(hwnd), fd_(std::move(fd)), boundMs_(boundMs), replyDeadline_(sys::Deadline::AfterMs(boundMs)) {}

std::string WindowMonitor::WindowWords() const { return "window " + std::to_string(hwnd_); }

std::string WindowMonitor::NotAnswered(const char* what) const {
  return WindowWords() + " does not answer: its owner did not take the " + what + " within " + Span(boundMs_) +
         " (the program is stopped or hung)";
}

rt::DWORD WindowMonitor::Fail(rt::DWORD code, std::string words) {
  failure_ = code;
  problem_ = std::move(words);
  return code;
}

rt::DWORD WindowMonitor::Gone() {
  // Before it answered, its window went away meanwhile: as if it had not been there.
  if (!attached_) return Fail(rt::ERROR_INVALID_WINDOW_HANDLE, "no window has handle " + std::to_string(hwnd_));
  return Fail(rt::ERROR_INVALID_WINDOW_HANDLE, WindowWords() + " is gone");
}

// Only a window found dead after a reset is gone; a window still alive means the connection
// broke, and any other error is this process's own (out of memory or descriptors, say).
rt::DWORD WindowMonitor::FailAfter(const sys::Error& error, const char* doing) {
  if (error.code() != EPIPE && error.code() != ECONNRESET) {
    return Fail(rt::ErrorFromSystem(error), "cannot " + std::string(doing) + " " + WindowWords() + ": " + error.Text());
  }
  pid_t ownerPid = 0;
  rt::DWORD liveError = rt::ERROR_SUCCESS;
  switch (rt::handles::CheckLive(hwnd_, &ownerPid, &liveError)) {
    case rt::handles::Liveness::Gone: return Gone();
    case rt::handles::Liveness::Live:
      return Fail(rt::ERROR_RUNTIME_UNAVAILABLE, "the connection to " + WindowWords() + " broke (" + error.Text() +
                                                     ") while the window is still there");
    case rt::handles::Liveness::Failed: break;
  }
  return Fail(liveError, "the connection to " + WindowWords() + " broke (" + error.Text() +
                             ") and whether the window is still there cannot be told: error " +
                             std::to_string(liveError));
}

void WindowMonitor::SendWatch() {
  rt::wire::Request watch;
  watch.kind = rt::wire::Kind::Watch;
  watch.seq = kWatchSeq;
  watch.hwnd = hwnd_;
  const auto bytes = rt::wire::Encode(watch);
  // A fresh connection's socket buffer is nearly always empty, but a send cut short (full
  // buffer) is finished within the bound the owner has to answer.
  std::span<const std::uint8_t> rest(bytes);
  while (!rest.empty()) {
    const auto sent = sys::Send(fd_.get(), rest, MSG_DONTWAIT);
    if (sent) {
      rest = rest.subspan(*sent);
      continue;
    }
    if (sent.error().code() != EAGAIN && sent.error().code() != EWOULDBLOCK) {
      FailAfter(sent.error(), "ask to watch");
      return;
    }
    pollfd writable{fd_.get(), POLLOUT, 0};
    const auto ready = sys::Poll(std::span<pollfd>(&writable, 1), replyDeadline_);
    if (!ready) {
      Fail(rt::ErrorFromSystem(ready.error()), "cannot wait to ask " + WindowWords() + " for a watch: " +
                                                   ready.error().Text());
      return;
    }
    if (*ready == 0) {
      Fail(rt::ERROR_TIMEOUT, NotAnswered("watch request"));
      return;
    }
  }
}

std::uint32_t WindowMonitor::WaitMs() const {
  if (failure_ != rt::ERROR_SUCCESS) return 0;
  if (attached_) return KETRA_INFINITE;
  return static_cast<std::uint32_t>(std::max(replyDeadline_.TimeoutMs(), 0));
}

rt::DWORD WindowMonitor::TakeReply() {
  const std::uint8_t* frame = buf_.data();
  const auto reply = rt::wire::DecodeReply(frame);
  if (!reply || reply->version != rt::wire::kVersion || reply->seq != kWatchSeq) {
    return Fail(rt::ERROR_RUNTIME_UNAVAILABLE,
                WindowWords() + " is a broken peer: it answered the watch with " +
                    (reply && reply->version == rt::wire::kVersion ? "sequence number " + std::to_string(reply->seq)
                                                                     : WhatIsWrong(frame)));
  }
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(rt::wire::kReplySize));
  switch (reply->status) {
    case rt::ERROR_SUCCESS: attached_ = true; return rt::ERROR_SUCCESS;
    case rt::ERROR_INVALID_WINDOW_HANDLE: return Gone();
    case rt::ERROR_NOT_ENOUGH_QUOTA:
      return Fail(reply->status, WindowWords() + " already has as many monitors as it takes");
    default:
      return Fail(reply->status, WindowWords() + " refused the monitor: error " + std::to_string(reply->status));
  }
}

std::size_t WindowMonitor::TakeRecords(CallerArray<ketra_monitor_record> records) {
  std::size_t n = 0;
  std::size_t at = 0;
  for (; n < records.size() && buf_.size() - at >= kRecordSize; at += kRecordSize) {
    const auto record = rt::wire::DecodeRecord(buf_.data() + at);
    if (!record || record->version != rt::wire::kVersion) {
      Fail(rt::ERROR_RUNTIME_UNAVAILABLE, WindowWords() + " is a broken peer: it sent " +
                                              WhatIsWrong(buf_.data() + at) + " where a record belongs");
      break;
    }
    records.Put(n++, Copy(*record));
  }
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(at));
  return n;
}

rt::DWORD WindowMonitor::Read(const sys::Deadline& wait, CallerArray<ketra_monitor_record> records,
                              std::size_t* count) {
  *count = 0;
  for (;;) {
    if (failure_ != rt::ERROR_SUCCESS) return failure_;
    if (!attached_ && buf_.size() >= rt::wire::kReplySize) {
      if (const rt::DWORD taken = TakeReply(); taken != rt::ERROR_SUCCESS) return taken;
    }
    if (attached_) {
      *count = TakeRecords(records);
      // Records read before a broken one are handed out; the failure comes with the next call.
      if (*count > 0) return rt::ERROR_SUCCESS;
      if (failure_ != rt::ERROR_SUCCESS) return failure_;
    }
    // One read of at most what fills `records` (and the REPLY before them): the rest stays in
    // the socket, which is what tells a caller that reads in batches to come back at once.
    const std::size_t whole = (attached_ ? 0 : rt::wire::kReplySize) +
                              std::max<std::size_t>(records.size(), 1) * kRecordSize;
    const std::size_t have = buf_.size();
    buf_.resize(std::max(whole, have + 1));
    const auto n = sys::Receive(fd_.get(), std::span(buf_).subspan(have), MSG_DONTWAIT);
    buf_.resize(have + (n ? *n : 0));
    if (n && *n == 0) return Gone();  // the owner closed the connection: the window went
    if (n) continue;
    if (n.error().code() != EAGAIN && n.error().code() != EWOULDBLOCK) return FailAfter(n.error(), "read from");
    // Nothing yet: wait for it, until the caller's end or the end of the owner's time to answer.
    sys::Deadline until = wait;
    if (!attached_ && (until.IsNever() || replyDeadline_.when() < until.when())) until = replyDeadline_;
    if (until.Passed()) {
      if (!attached_ && replyDeadline_.Passed()) return Fail(rt::ERROR_TIMEOUT, NotAnswered("monitor"));
      return rt::ERROR_SUCCESS;
    }
    pollfd readable{fd_.get(), POLLIN, 0};
    if (const auto ready = sys::Poll(std::span<pollfd>(&readable, 1), until); !ready) {
      return Fail(rt::ErrorFromSystem(ready.error()), "cannot wait for " + WindowWords() + ": " + ready.error().Text());
    }
  }
}

}  // namespace ketra::sdk

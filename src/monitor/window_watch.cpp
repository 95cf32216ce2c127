#include "monitor/window_watch.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

#include "monitor/exit_codes.h"
#include "runtime/base/errors.h"
#include "runtime/transport/handle_space.h"
#include "sys/system.h"

namespace ketra::monitor {

namespace {

constexpr std::uint32_t kWatchSeq = 1;

std::string WindowWords(std::uint32_t hwnd) { return "window " + std::to_string(hwnd); }

// Which header byte made a frame unreadable, for the words of a broken peer.
std::string WhatIsWrong(const std::uint8_t* frame) {
  if (frame[0] != rt::wire::kMagic0 || frame[1] != rt::wire::kMagic1) return "a bad magic";
  if (frame[2] != rt::wire::kVersion) return "an unknown version " + std::to_string(frame[2]);
  if (frame[3] == static_cast<std::uint8_t>(rt::wire::Kind::Record)) {
    return "a record of an unknown kind of delivery " + std::to_string(frame[48] & ~rt::wire::kRecordSendBit);
  }
  return "a frame of kind " + std::to_string(frame[3]);
}

// What a failed call on the connection means. Only a window found dead after a reset is gone
// (true); a window still alive means the connection broke, and any other error is this
// process's own (out of memory or descriptors, say): both are failures in words.
bool GoneAfter(const sys::Error& error, std::uint32_t hwnd, const char* doing, int* exitCode, std::string* problem) {
  *exitCode = kExitFailure;
  if (error.code() != EPIPE && error.code() != ECONNRESET) {
    *problem = "cannot " + std::string(doing) + " " + WindowWords(hwnd) + ": " + error.Text();
    return false;
  }
  pid_t ownerPid = 0;
  rt::DWORD liveError = rt::ERROR_SUCCESS;
  switch (rt::handles::CheckLive(hwnd, &ownerPid, &liveError)) {
    case rt::handles::Liveness::Gone: return true;
    case rt::handles::Liveness::Live:
      *problem = "the connection to " + WindowWords(hwnd) + " broke (" + error.Text() +
                 ") while the window is still there";
      return false;
    case rt::handles::Liveness::Failed: break;
  }
  *problem = "the connection to " + WindowWords(hwnd) + " broke (" + error.Text() +
             ") and whether the window is still there cannot be told: error " + std::to_string(liveError);
  return false;
}

std::string NoWindowWords(std::uint32_t hwnd) { return "no window has handle " + std::to_string(hwnd); }

}  // namespace

std::unique_ptr<WindowWatch> WindowWatch::Start(std::uint32_t hwnd, int* exitCode, std::string* problem) {
  std::string folderProblem;
  if (rt::handles::Folder(&folderProblem) == nullptr) {
    *exitCode = kExitFailure;
    *problem = folderProblem;
    return nullptr;
  }
  rt::DWORD error = rt::ERROR_SUCCESS;
  sys::UniqueFd fd = rt::handles::Connect(hwnd, rt::handles::Port::Post, &error);
  if (!fd) {
    *exitCode = error == rt::ERROR_INVALID_WINDOW_HANDLE ? kExitNoWindow : kExitFailure;
    *problem = error == rt::ERROR_INVALID_WINDOW_HANDLE ? "no window has handle " + std::to_string(hwnd)
               : error == rt::ERROR_ACCESS_DENIED      ? WindowWords(hwnd) + " belongs to another user"
                                                       : "cannot reach " + WindowWords(hwnd) + ": error " +
                                                        std::to_string(error);
    return nullptr;
  }
  rt::wire::Request watch;
  watch.kind = rt::wire::Kind::Watch;
  watch.seq = kWatchSeq;
  watch.hwnd = hwnd;
  const auto bytes = rt::wire::Encode(watch);
  // A fresh connection's socket buffer is nearly always empty, but a send cut short (full
  // buffer, signal) is finished within the bound the owner has to answer.
  const sys::Deadline deadline = sys::Deadline::After(kReplyWait);
  std::span<const std::uint8_t> rest(bytes);
  while (!rest.empty()) {
    const auto sent = sys::Send(fd.get(), rest, MSG_DONTWAIT);
    if (sent && *sent > 0) {
      rest = rest.subspan(*sent);
      continue;
    }
    const int code = sent ? EAGAIN : sent.error().code();
    if (code == EINTR) continue;
    if (code == EAGAIN || code == EWOULDBLOCK) {
      pollfd writable{fd.get(), POLLOUT, 0};
      const auto ready = sys::Poll(std::span<pollfd>(&writable, 1), deadline);
      if (ready && *ready == 0) {
        *exitCode = kExitNoAnswer;
        *problem = WindowWords(hwnd) + " does not answer: its owner did not take the watch request within " +
                   std::to_string(kReplyWait.count()) + " s (the program is stopped or hung)";
        return nullptr;
      }
      if (!ready && ready.error().code() != EINTR) {
        *exitCode = kExitFailure;
        *problem = "cannot wait to ask " + WindowWords(hwnd) + " for a watch: " + ready.error().Text();
        return nullptr;
      }
      continue;
    }
    if (GoneAfter(sent.error(), hwnd, "ask to watch", exitCode, problem)) {
      // The owner closed the connection: its window went away meanwhile.
      *exitCode = kExitNoWindow;
      *problem = NoWindowWords(hwnd);
    }
    return nullptr;
  }
  return std::make_unique<WindowWatch>(hwnd, std::move(fd));
}

std::string WindowWatch::NoAnswerWords() const {
  return WindowWords(hwnd_) + " does not answer: its owner did not take the monitor within " +
         std::to_string(kReplyWait.count()) + " s (the program is stopped or hung)";
}

WindowWatch::ReadResult WindowWatch::TakeReply(int* exitCode, std::string* problem) {
  const std::uint8_t* frame = buf_.data();
  const auto reply = rt::wire::DecodeReply(frame);
  if (!reply || reply->seq != kWatchSeq) {
    *exitCode = kExitFailure;
    *problem = WindowWords(hwnd_) + " is a broken peer: it answered the watch with " +
               (reply ? "sequence number " + std::to_string(reply->seq) : WhatIsWrong(frame));
    return ReadResult::Broken;
  }
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(rt::wire::kFrameSize));
  if (reply->status != rt::ERROR_SUCCESS) {
    *exitCode = reply->status == rt::ERROR_INVALID_WINDOW_HANDLE ? kExitNoWindow
                : reply->status == rt::ERROR_NOT_ENOUGH_QUOTA    ? kExitTooManyMonitors
                                                                 : kExitFailure;
    *problem = reply->status == rt::ERROR_INVALID_WINDOW_HANDLE ? "no window has handle " + std::to_string(hwnd_)
               : reply->status == rt::ERROR_NOT_ENOUGH_QUOTA
                   ? WindowWords(hwnd_) + " already has as many monitors as it takes"
                   : WindowWords(hwnd_) + " refused the monitor: error " + std::to_string(reply->status);
    return ReadResult::Refused;
  }
  attached_ = true;
  return ReadResult::More;
}

WindowWatch::ReadResult WindowWatch::ReadRecords(const std::function<void(const rt::wire::Record&)>& each,
                                                 int* exitCode, std::string* problem) {
  std::array<std::uint8_t, 256 * rt::wire::kRecordSize> chunk{};  // a batch in one read (see Loop)
  const auto n = sys::Read(fd_.get(), chunk);
  if (!n) {
    const int code = n.error().code();
    // Nothing yet, or a signal: the socket is waited on again.
    if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) return ReadResult::More;
    if (!GoneAfter(n.error(), hwnd_, "read from", exitCode, problem)) return ReadResult::Broken;
  }
  // End of file, or a reset with the window found dead: the owner closed the connection.
  if (!n || *n == 0) {
    if (!attached_) {
      // Before it answered: its window went away meanwhile.
      *exitCode = kExitNoWindow;
      *problem = NoWindowWords(hwnd_);
    }
    return ReadResult::Ended;
  }
  buf_.insert(buf_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
  if (!attached_) {
    if (buf_.size() < rt::wire::kFrameSize) return ReadResult::More;
    if (const auto taken = TakeReply(exitCode, problem); taken != ReadResult::More) return taken;
  }
  std::size_t at = 0;
  for (; buf_.size() - at >= rt::wire::kRecordSize; at += rt::wire::kRecordSize) {
    const auto record = rt::wire::DecodeRecord(buf_.data() + at);
    if (!record) {
      *exitCode = kExitFailure;
      *problem = WindowWords(hwnd_) + " is a broken peer: it sent " + WhatIsWrong(buf_.data() + at) +
                 " where a record belongs";
      return ReadResult::Broken;
    }
    each(*record);
  }
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(at));
  return *n == chunk.size() ? ReadResult::Full : ReadResult::More;
}

}  // namespace ketra::monitor

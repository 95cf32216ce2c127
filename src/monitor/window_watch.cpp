#include "monitor/window_watch.h"

#include <sys/socket.h>

#include <array>
#include <cstring>

#include "monitor/exit_codes.h"
#include "runtime/errors.h"
#include "runtime/handle_space.h"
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
  // A fresh connection's socket buffer is empty: the one frame goes out whole or not at all.
  const auto sent = sys::Send(fd.get(), bytes, MSG_DONTWAIT);
  if (!sent || *sent != bytes.size()) {
    // The owner closed the connection: its window went away meanwhile.
    *exitCode = kExitNoWindow;
    *problem = "no window has handle " + std::to_string(hwnd);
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
    if (code == EAGAIN || code == EWOULDBLOCK) return ReadResult::More;
  }
  if (!n || *n == 0) {
    if (!attached_) {
      // The owner closed the connection before it answered: its window went away meanwhile.
      *exitCode = kExitNoWindow;
      *problem = "no window has handle " + std::to_string(hwnd_);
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

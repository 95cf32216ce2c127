// One watched window: a connection to its `.post` socket that asked to watch it (a WATCH
// request), the REPLY to that request, and the records that arrive after it. Owned by the
// monitor's one thread.
//
// Attaching does not wait: Start connects and writes the request, and the REPLY is read like
// the records, when the socket is readable. An owner that never answers (a stopped or hung
// program) so holds up only its own window, until replyDeadline().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/wire/frame.h"
#include "sys/deadline.h"
#include "sys/unique_fd.h"

namespace ketra::monitor {

class WindowWatch {
 public:
  // How long an owner may take to answer the WATCH; its post service answers at once unless
  // the program is stopped or hung.
  static constexpr std::chrono::seconds kReplyWait{10};

  // Connects and asks to watch. Null on failure, with the exit code and the words for it: "no
  // window" only for a window found gone, never for a failure of this process.
  static std::unique_ptr<WindowWatch> Start(std::uint32_t hwnd, int* exitCode, std::string* problem);

  WindowWatch(std::uint32_t hwnd, sys::UniqueFd fd)
      : hwnd_(hwnd), fd_(std::move(fd)), replyDeadline_(sys::Deadline::After(kReplyWait)) {}

  std::uint32_t hwnd() const { return hwnd_; }
  int fd() const { return fd_.get(); }
  // Until the REPLY has come, the time by which it must.
  bool attached() const { return attached_; }
  const sys::Deadline& replyDeadline() const { return replyDeadline_; }
  // The words for an owner that let replyDeadline() pass.
  std::string NoAnswerWords() const;

  // More: read what there was. Full: the read was filled, more may wait. Ended: the window is
  // gone (end of file, or a reset with the window then found dead). Refused: the owner refused
  // the WATCH. Broken: the peer sent what is no REPLY or no record, the connection broke while
  // the window lives, or the read failed here (out of memory, say). For the last two,
  // `exitCode` and `problem` say why.
  enum class ReadResult { More, Full, Ended, Refused, Broken };
  // One read of what has arrived; `each` gets every whole record.
  ReadResult ReadRecords(const std::function<void(const rt::wire::Record&)>& each, int* exitCode,
                         std::string* problem);

 private:
  // Takes the REPLY from the front of buf_ once it is whole.
  ReadResult TakeReply(int* exitCode, std::string* problem);

  const std::uint32_t hwnd_;
  sys::UniqueFd fd_;
  const sys::Deadline replyDeadline_;
  bool attached_ = false;
  std::vector<std::uint8_t> buf_;  // a partial frame left from the last read
};

}  // namespace ketra::monitor

// A thread's connection for its SendMessageCallback calls to one window of another process. Each
// request is written and the call returns; the thread's loop reads the replies as they come (in
// the order of the requests), and each finishes its message, whose callback then runs at the
// thread's next PeekMessage. The loop owns it (a LoopSource under the window's handle) and drops
// it once no reply is awaited.
//
// Thread rule: the thread whose loop owns it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "runtime/base/types.h"
#include "runtime/queue/loop_source.h"
#include "runtime/queue/sent_message.h"
#include "runtime/wire/frame.h"
#include "sys/deadline.h"
#include "sys/unique_fd.h"

namespace ketra::rt {

class ReplyConnection : public LoopSource {
 public:
  // Connects to the window's SEND socket within `deadline`; null with the error.
  static std::unique_ptr<ReplyConnection> Open(HWND hwnd, const sys::Deadline& deadline, DWORD* error);
  ReplyConnection(HWND hwnd, sys::UniqueFd fd);
  // The messages whose replies never came fail: their callbacks are dropped.
  ~ReplyConnection() override;
  ReplyConnection(const ReplyConnection&) = delete;
  ReplyConnection& operator=(const ReplyConnection&) = delete;

  // Writes `sent`'s message, waiting for room in the socket until `deadline` at most; its reply
  // will finish it. False with the error (ERROR_TIMEOUT, ERROR_INVALID_WINDOW_HANDLE once the
  // owner has closed the connection): then the connection is of no more use, and its owner drops it.
  bool Write(const std::shared_ptr<SentMessage>& sent, const sys::Deadline& deadline, DWORD* error);

  int fd() const override { return fd_.get(); }
  bool OnReadable() override;

 private:
  // Reads the replies there are without blocking; false if the connection ended or broke.
  bool ReadReplies();
  void FailAll() noexcept;

  const HWND hwnd_;
  sys::UniqueFd fd_;
  std::uint32_t seq_ = 0;
  bool ended_ = false;  // the owner closed it, or a reply was not ours: nothing more comes
  std::deque<std::pair<std::uint32_t, std::shared_ptr<SentMessage>>> awaited_;  // by seq, in order
  std::uint8_t buf_[wire::kReplySize]{};
  std::size_t have_ = 0;
};

}  // namespace ketra::rt

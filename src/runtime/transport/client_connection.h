// The server end of one client's connection: bounded input cut into frames, and replies that
// could not be written at once. Whoever serves it (see ConnectionServer) never blocks on it: a
// client that stops reading stops being read from.
#pragma once

#include <sys/epoll.h>

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/wire/frame.h"
#include "runtime/wire/frame_reader.h"
#include "runtime/window/window.h"
#include "sys/unique_fd.h"

namespace ketra::rt {

class ClientConnection {
 public:
  ClientConnection(sys::UniqueFd fd, std::shared_ptr<Window> window)
      : fd_(std::move(fd)), window_(std::move(window)) {}

  int fd() const { return fd_.get(); }
  // The window the client connected to: the only one its frames may name.
  Window& window() const { return *window_; }
  const std::shared_ptr<Window>& windowShared() const { return window_; }
  HWND hwnd() const { return window_->hwnd; }

  enum class ReadResult { Data, Nothing, Closed };
  // One non-blocking read into the frame buffer. Closed: end of stream or a socket error.
  ReadResult ReadSome();
  FrameReader& frames() { return reader_; }
  // A whole request waits for its turn. Part of a frame is no request yet: a connection holding
  // only that is idle and may be closed to make room.
  bool HasPendingRequest() const { return reader_.HasWholeFrame(); }

  void QueueReply(const wire::Reply& reply);
  // Writes queued replies without blocking. False if some are left (the socket is full) or the
  // connection broke (then broken() is true).
  bool Flush();
  bool HasQueuedReplies() const { return !out_.empty(); }
  // A request waits or a reply is owed: closing now would lose a message or an answer.
  bool HasWorkInFlight() const { return HasPendingRequest() || HasQueuedReplies(); }
  // A reply was queued: some request before the next one was answered.
  bool Answered() const { return served_; }
  bool broken() const { return broken_; }
  bool peerClosed() const { return peerClosed_; }

  // The epoll interest this connection needs now: output while replies wait, else input.
  std::uint32_t Interest() const { return out_.empty() ? EPOLLIN : EPOLLOUT; }

  // Whom to close first to make room: a connection that never had a whole request answered
  // (silent, or stuck in a partial frame) before one that did, so that a client hoarding such
  // connections cannot push out one doing real work; then the least recently active.
  bool CloseBefore(const ClientConnection& other) const {
    if (served_ != other.served_) return !served_;
    return lastActive < other.lastActive;
  }

  // Kept by the server that owns the connection, on its thread.
  std::uint32_t armed = EPOLLIN;  // the interest epoll has now (0 while silenced)
  std::uint64_t lastActive = 0;   // the server's clock of activity, to choose whom to close first
  bool busy = false;              // its frames are running (a procedure may re-enter the server)
  bool closeRequested = false;    // close once no longer busy
  pid_t peerPid = 0;              // from the peer's credentials at accept
  std::array<char, wire::kProgramSize> peerProgram{};  // its name, looked up once it is needed
  // Set once the connection watches its window (see MonitorList): it then carries records out
  // and takes no more requests. Dropping it detaches the monitor.
  std::shared_ptr<void> watch;

 private:
  sys::UniqueFd fd_;
  std::shared_ptr<Window> window_;
  FrameReader reader_;
  std::vector<std::uint8_t> out_;  // bounded: at most one reader's worth of replies
  bool broken_ = false;
  bool served_ = false;
  bool peerClosed_ = false;
};

}  // namespace ketra::rt

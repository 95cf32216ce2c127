// The server end of one client's connection: bounded input cut into frames, and replies that
// could not be written at once. Whoever owns it (a window's owner thread for sends, the post
// service for posts) never blocks on it: a client that stops reading stops being read from.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/frame.h"
#include "runtime/frame_reader.h"
#include "runtime/unique_fd.h"

namespace ketra::rt {

struct Window;

class ClientConnection {
 public:
  ClientConnection(UniqueFd fd, HWND hwnd) : fd_(std::move(fd)), hwnd_(hwnd) {}

  int fd() const { return fd_.get(); }
  HWND hwnd() const { return hwnd_; }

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
  // True once a whole request of this client has been answered. Connections that never got so
  // far (silent, or stuck in a partial frame) are closed first when room is needed, so a client
  // hoarding such connections cannot push out one that is doing real work.
  bool HasBeenServed() const { return served_; }
  bool broken() const { return broken_; }
  bool peerClosed() const { return peerClosed_; }

  // The epoll interest this connection needs now: output while replies wait, else input.
  std::uint32_t Interest() const { return out_.empty() ? EPOLLIN : EPOLLOUT; }
  std::uint32_t armed = EPOLLIN;  // the interest epoll has now, to skip needless changes
  std::uint64_t lastActive = 0;   // the owner's clock of activity, to choose whom to close first

  // Whom to close first to make room: one never served before one that was, then the least
  // recently active.
  bool CloseBefore(const ClientConnection& other) const {
    if (served_ != other.served_) return !served_;
    return lastActive < other.lastActive;
  }

 private:
  UniqueFd fd_;
  HWND hwnd_;
  FrameReader reader_;
  std::vector<std::uint8_t> out_;  // bounded: at most one reader's worth of replies
  bool broken_ = false;
  bool served_ = false;
  bool peerClosed_ = false;
};

// How many connections one server side (an owner thread's sends, the process's posts) may hold:
// `preferred`, but at most a quarter of the descriptors the process may open, so that clients
// hoarding connections can never use up the descriptors the server needs to accept others.
std::size_t ConnectionCap(std::size_t preferred);

// Accepts one pending connection on a listening socket, if it comes from this user; returns an
// invalid fd when none is pending or the peer was refused. Copes with running out of file
// descriptors by refusing the newcomer rather than leaving it in the backlog forever.
UniqueFd AcceptSameUser(int listenFd, bool* again);

}  // namespace ketra::rt

/*
 * Moves bytes between a client's socket and two buffers without waiting: ReadSome fills the frame
 * reader, QueueReply appends encoded replies, and Flush sends them, with failures latched in flags
 * the server checks before closing.
 */
#include "runtime/transport/client_connection.h"

#include <sys/socket.h>

#include <cerrno>

#include "sys/system.h"

namespace ketra::rt {

ClientConnection::ReadResult ClientConnection::ReadSome() {
  auto space = reader_.Space();
  if (space.empty()) return ReadResult::Nothing;  // frames are waiting for their turn
  const auto n = sys::Receive(fd_.get(), space, MSG_DONTWAIT);
  if (n && *n > 0) {
    reader_.Commit(*n);
    return ReadResult::Data;
  }
  // Zero bytes means end of stream, not failure: broken_ stays false, so Serve still runs buffered
  // frames and sends their replies before closing.
  if (n) {
    peerClosed_ = true;
    return ReadResult::Closed;
  }
  // EAGAIN: level-triggered readiness went stale (another reader took it); nothing lost.
  if (n.error().code() == EAGAIN || n.error().code() == EWOULDBLOCK) return ReadResult::Nothing;
  broken_ = true;
  return ReadResult::Closed;
}

void ClientConnection::QueueReply(const wire::Reply& reply) {
  served_ = true;
  const auto bytes = wire::Encode(reply);
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

bool ClientConnection::Flush() {
  std::size_t done = 0;
  while (done < out_.size()) {
    const auto n = sys::Send(fd_.get(), std::span(out_).subspan(done), MSG_DONTWAIT);
    if (n) {
      done += *n;
      continue;
    }
    if (n.error().code() == EAGAIN || n.error().code() == EWOULDBLOCK) break;
    broken_ = true;  // EPIPE, ECONNRESET: the client is gone
    out_.clear();
    return false;
  }
  // Keeps only the unsent tail, in order: with 100 bytes queued and 60 taken before EAGAIN, 40
  // remain and the result is false.
  out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(done));
  return out_.empty();
}

}  // namespace ketra::rt

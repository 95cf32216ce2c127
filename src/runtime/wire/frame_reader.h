// The bytes of one incoming connection, cut into whole frames. The buffer is bounded: a client
// can make it hold at most one read's worth of frames that are waiting for their turn, never more.
// A data message's payload is gathered apart from the frames, across as many reads as it takes,
// into memory that grows with what has arrived (never with what was announced), at most
// kDataLimit bytes per connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "runtime/wire/frame.h"

namespace ketra::rt {

class FrameReader {
 public:
  // 128 requests of version 2 (192 of version 1).
  static constexpr std::size_t kCapacity = 128 * wire::kMaxRequestSize;

  // TooLarge: a data message announcing more than kDataLimit bytes; `*request` is set so that it
  // can be answered, and the connection must then be closed (its payload is never read).
  enum class Result { Frame, NeedMore, Malformed, TooLarge };

  // Where the next read() may write; empty when the buffer is full of unprocessed frames.
  std::span<std::uint8_t> Space();
  void Commit(std::size_t bytes);

  // The next whole request (with its whole payload); Malformed means the connection must be
  // closed.
  Result Next(wire::Request* request);
  // The payload of the data message Next returned last, valid until Next is called again.
  std::span<const std::uint8_t> Payload() const { return {payload_.data(), payloadHave_}; }

  bool HasBufferedBytes() const { return begin_ != end_ || pending_.has_value(); }
  // A whole request, or a header no request can follow (Next says Malformed at once).
  bool HasWholeFrame() const;

 private:
  // Moves what the buffer holds of the pending payload into it.
  void TakePayloadFromBuffer();
  bool PayloadComplete() const { return pending_ && payloadHave_ == pending_->payloadSize; }

  std::unique_ptr<std::array<std::uint8_t, kCapacity>> buf_;  // allocated on first read
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // A data message whose request has been taken off the buffer while its payload arrives.
  std::optional<wire::Request> pending_;
  std::vector<std::uint8_t> payload_;  // grown as bytes arrive
  std::size_t payloadHave_ = 0;
  bool readingPayload_ = false;  // the span Space handed out last lies in payload_
};

}  // namespace ketra::rt

// The bytes of one incoming connection, cut into whole frames. The buffer is bounded: a client
// can make it hold at most one read's worth of frames that are waiting for their turn, never more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "runtime/wire/frame.h"

namespace ketra::rt {

class FrameReader {
 public:
  // 128 requests of version 2 (192 of version 1).
  static constexpr std::size_t kCapacity = 128 * wire::kMaxRequestSize;

  enum class Result { Frame, NeedMore, Malformed };

  // Where the next read() may write; empty when the buffer is full of unprocessed frames.
  std::span<std::uint8_t> Space();
  void Commit(std::size_t bytes);

  // The next whole request; Malformed means the connection must be closed.
  Result Next(wire::Request* request);

  bool HasBufferedBytes() const { return begin_ != end_; }
  // A whole request, or a header no request can follow (Next says Malformed at once).
  bool HasWholeFrame() const;

 private:
  std::unique_ptr<std::array<std::uint8_t, kCapacity>> buf_;  // allocated on first read
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace ketra::rt

#include "runtime/wire/frame_reader.h"

#include <algorithm>
#include <cstring>

namespace ketra::rt {

namespace {

// The payload's memory starts at this and doubles as bytes fill it, so that a peer announcing
// much and sending little costs little.
constexpr std::size_t kFirstPayloadChunk = 64 * 1024;

}  // namespace

std::span<std::uint8_t> FrameReader::Space() {
  if (pending_ && !PayloadComplete()) {
    // Read straight into the payload, growing it as it fills, never past what was announced.
    if (payloadHave_ == payload_.size()) {
      const std::size_t want = std::max(kFirstPayloadChunk, payload_.size() * 2);
      payload_.resize(std::min<std::size_t>(want, pending_->payloadSize));
    }
    readingPayload_ = true;
    return {payload_.data() + payloadHave_, payload_.size() - payloadHave_};
  }
  readingPayload_ = false;
  if (!buf_) buf_ = std::make_unique<std::array<std::uint8_t, kCapacity>>();
  if (begin_ == end_) {
    begin_ = end_ = 0;
  } else if (begin_ > 0 && kCapacity - end_ < wire::kMaxRequestSize) {
    // Less than a frame's room left at the end: move the partial frame to the front.
    std::memmove(buf_->data(), buf_->data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  return {buf_->data() + end_, kCapacity - end_};
}

void FrameReader::Commit(std::size_t bytes) {
  if (readingPayload_) {
    payloadHave_ += bytes;
  } else {
    end_ += bytes;
  }
}

bool FrameReader::HasWholeFrame() const {
  if (pending_) return PayloadComplete();
  const std::size_t have = end_ - begin_;
  if (have < wire::kHeaderSize) return false;
  const std::size_t size = wire::RequestSizeOf(buf_->data() + begin_);
  return size == 0 || have >= size;
}

void FrameReader::TakePayloadFromBuffer() {
  const std::size_t n = std::min<std::size_t>(end_ - begin_, pending_->payloadSize - payloadHave_);
  if (n == 0) return;
  if (payload_.size() < payloadHave_ + n) payload_.resize(payloadHave_ + n);
  std::memcpy(payload_.data() + payloadHave_, buf_->data() + begin_, n);
  payloadHave_ += n;
  begin_ += n;
}

FrameReader::Result FrameReader::Next(wire::Request* request) {
  if (!pending_ && payloadHave_ != 0) {
    // The last data message has been served: give its memory back.
    payload_ = {};
    payloadHave_ = 0;
  }
  if (!pending_) {
    if (end_ - begin_ < wire::kHeaderSize) return Result::NeedMore;
    // The header says the version, and the version how long the frame is.
    const std::size_t size = wire::RequestSizeOf(buf_->data() + begin_);
    if (size == 0) return Result::Malformed;
    if (end_ - begin_ < size) return Result::NeedMore;
    const auto decoded = wire::DecodeRequest(buf_->data() + begin_);
    if (!decoded) return Result::Malformed;
    begin_ += size;
    if (!decoded->data) {
      *request = *decoded;
      return Result::Frame;
    }
    if (decoded->payloadSize > kDataLimit) {
      *request = *decoded;  // answered, never read
      return Result::TooLarge;
    }
    pending_ = decoded;
    TakePayloadFromBuffer();
  }
  if (!PayloadComplete()) return Result::NeedMore;
  *request = *pending_;
  pending_.reset();
  return Result::Frame;
}

}  // namespace ketra::rt

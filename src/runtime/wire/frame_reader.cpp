#include "runtime/wire/frame_reader.h"

#include <cstring>

namespace ketra::rt {

std::span<std::uint8_t> FrameReader::Space() {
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

void FrameReader::Commit(std::size_t bytes) { end_ += bytes; }

bool FrameReader::HasWholeFrame() const {
  const std::size_t have = end_ - begin_;
  if (have < wire::kHeaderSize) return false;
  const std::size_t size = wire::RequestSizeOf(buf_->data() + begin_);
  return size == 0 || have >= size;
}

FrameReader::Result FrameReader::Next(wire::Request* request) {
  if (end_ - begin_ < wire::kHeaderSize) return Result::NeedMore;
  // The header says the version, and the version how long the frame is.
  const std::size_t size = wire::RequestSizeOf(buf_->data() + begin_);
  if (size == 0) return Result::Malformed;
  if (end_ - begin_ < size) return Result::NeedMore;
  const auto decoded = wire::DecodeRequest(buf_->data() + begin_);
  if (!decoded) return Result::Malformed;
  *request = *decoded;
  begin_ += size;
  return Result::Frame;
}

}  // namespace ketra::rt

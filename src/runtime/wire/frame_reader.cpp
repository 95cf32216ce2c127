#include "runtime/wire/frame_reader.h"

#include <cstring>

namespace ketra::rt {

std::span<std::uint8_t> FrameReader::Space() {
  if (!buf_) buf_ = std::make_unique<std::array<std::uint8_t, kCapacity>>();
  if (begin_ == end_) {
    begin_ = end_ = 0;
  } else if (begin_ > 0 && kCapacity - end_ < wire::kFrameSize) {
    // Less than a frame's room left at the end: move the partial frame to the front.
    std::memmove(buf_->data(), buf_->data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  return {buf_->data() + end_, kCapacity - end_};
}

void FrameReader::Commit(std::size_t bytes) { end_ += bytes; }

FrameReader::Result FrameReader::Next(wire::Request* request) {
  if (end_ - begin_ < wire::kFrameSize) return Result::NeedMore;
  const auto decoded = wire::DecodeRequest(buf_->data() + begin_);
  if (!decoded) return Result::Malformed;
  *request = *decoded;
  begin_ += wire::kFrameSize;
  return Result::Frame;
}

}  // namespace ketra::rt

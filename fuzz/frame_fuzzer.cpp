// Fuzz target: the frame decoder and the reader that cuts a connection's bytes into frames.
//
// Input: byte 0 chooses how the rest is cut into reads (1 to 64 bytes each, as a socket may
// deliver it); the rest is the stream a client wrote. Checked on every input:
//   - a frame the decoder accepts encodes back to exactly the same bytes: a request or reply
//     (32 bytes), or a monitor's record (64 bytes);
//   - FrameReader yields the decodings of the successive 32-byte pieces, in order, up to the
//     first piece the decoder refuses, and reports Malformed there; a data message comes out with
//     exactly the payload bytes that follow its request, and one announcing more than the limit
//     is reported TooLarge;
//   - it asks for more only while less than a whole frame is buffered, and always has room for
//     the rest of a partial frame (a full buffer holding only part of a frame would hang the
//     connection for ever).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/wire/frame.h"
#include "runtime/wire/frame_reader.h"

namespace {

namespace rt = ketra::rt;
namespace wire = ketra::rt::wire;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "frame_fuzzer: %s\n", what);
  std::abort();
}

bool SameRequest(const wire::Request& a, const wire::Request& b) {
  return a.kind == b.kind && a.seq == b.seq && a.hwnd == b.hwnd && a.msg == b.msg && a.wParam == b.wParam &&
         a.lParam == b.lParam && a.deadline == b.deadline && a.broadcast == b.broadcast && a.version == b.version &&
         a.data == b.data && a.payloadSize == b.payloadSize;
}

// The bytes of the request at `at` with its payload, if the request is whole and valid; else its
// frame's size (0: no request can start so).
std::size_t WholeSize(const std::uint8_t* at, std::size_t buffered) {
  if (buffered < wire::kHeaderSize) return 0;
  const std::size_t frame = wire::RequestSizeOf(at);
  if (frame == 0 || buffered < frame) return frame;
  const auto request = wire::DecodeRequest(at);
  return request && request->data && request->payloadSize <= rt::kDataLimit ? frame + request->payloadSize : frame;
}

// `left`: the bytes from `frame` to the end of the input; a decoder only sees a whole frame of the
// version its header names.
void CheckRoundTrips(const std::uint8_t* frame, std::size_t left) {
  const std::size_t requestSize = wire::RequestSizeOf(frame);
  if (requestSize != 0 && requestSize <= left) {
    if (const auto request = wire::DecodeRequest(frame)) {
      Require(request->kind == wire::Kind::Send || request->kind == wire::Kind::Post ||
                  request->kind == wire::Kind::Watch || request->kind == wire::Kind::Hung,
              "request of a reply kind");
      const auto again = wire::Encode(*request);
      Require(again.size() == requestSize && std::memcmp(again.data(), frame, requestSize) == 0,
              "request does not encode back to its bytes");
    }
  }
  if (left >= wire::kReplySize) {
    if (const auto reply = wire::DecodeReply(frame)) {
      const wire::Bytes again = wire::Encode(*reply);
      Require(std::memcmp(again.data(), frame, wire::kReplySize) == 0, "reply does not encode back to its bytes");
    }
  }
  const std::size_t recordSize = wire::RecordSize(frame[2]);
  if (frame[3] == static_cast<std::uint8_t>(wire::Kind::Record) && recordSize != 0 && recordSize <= left) {
    if (const auto record = wire::DecodeRecord(frame)) {
      const auto again = wire::Encode(*record);
      Require(again.size() == recordSize && std::memcmp(again.data(), frame, recordSize) == 0,
              "record does not encode back to its bytes");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;

  // Every offset of both strides, so that frames of either version are met where they start.
  for (std::size_t at = 0; at + wire::kHeaderSize <= length; at += 16) CheckRoundTrips(stream + at, length - at);

  rt::FrameReader reader;
  std::size_t fed = 0;      // bytes handed to the reader
  std::size_t decoded = 0;  // bytes the reader turned into frames
  bool malformed = false;
  while (!malformed) {
    wire::Request request;
    const auto result = reader.Next(&request);
    // The size of the frame the buffered header announces (0: no request can start so), and
    // with the payload that follows it.
    const std::size_t frame = fed - decoded >= wire::kHeaderSize ? wire::RequestSizeOf(stream + decoded) : 0;
    const std::size_t whole = WholeSize(stream + decoded, fed - decoded);
    if (result == rt::FrameReader::Result::Frame) {
      Require(frame != 0 && decoded + whole <= fed, "a frame from bytes never fed");
      const auto expected = wire::DecodeRequest(stream + decoded);
      Require(expected && SameRequest(*expected, request), "a frame that differs from its bytes");
      const auto payload = reader.Payload();
      Require(!request.data || (payload.size() == request.payloadSize &&
                                std::equal(payload.begin(), payload.end(), stream + decoded + frame)),
              "a payload that differs from its bytes");
      decoded += whole;
      continue;
    }
    if (result == rt::FrameReader::Result::TooLarge) {
      const auto expected = wire::DecodeRequest(stream + decoded);
      Require(expected && expected->data && expected->payloadSize > rt::kDataLimit, "a payload refused that fits");
      malformed = true;  // the connection ends here, as for a malformed frame
      break;
    }
    if (result == rt::FrameReader::Result::Malformed) {
      Require(fed - decoded >= wire::kHeaderSize && (frame == 0 || !wire::DecodeRequest(stream + decoded)),
              "a valid frame reported malformed");
      malformed = true;
      break;
    }
    Require(fed - decoded < wire::kHeaderSize || (frame != 0 && fed - decoded < whole),
            "asks for more while a whole frame is buffered");
    Require(reader.HasBufferedBytes() == (fed != decoded), "buffered bytes miscounted");
    if (fed == length) break;
    const auto space = reader.Space();
    Require(!space.empty(), "no room for the rest of a partial frame");
    const std::size_t n = std::min({piece, space.size(), length - fed});
    std::memcpy(space.data(), stream + fed, n);
    reader.Commit(n);
    fed += n;
  }
  if (!malformed && fed == length) {
    // Every whole piece was a valid request; what is left is a partial frame.
    Require(length - decoded < wire::kHeaderSize || length - decoded < WholeSize(stream + decoded, length - decoded),
            "whole frames left undecoded");
  }
  return 0;
}

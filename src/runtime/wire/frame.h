// The wire format between processes: frames over a Unix stream socket, one socket per window in
// the user's runtime folder. docs/protocol.md describes the same bytes in words.
//
// Integers are little-endian. Every frame starts with magic, magic, version, kind; the version
// gives the frame's size. Version 1 carries 32-bit parameters and results in 32-byte frames (and
// 64-byte records); version 2 carries them whole, 64 bits, in 48-byte requests, 32-byte replies and
// 96-byte records. A client writes requests (SEND, POST); the window's owner answers every request
// with exactly one REPLY of the request's version carrying the same sequence number, in the order
// the requests arrived; a notification (a version 2 SEND with kFlagNotify) gets none. A data message (a version 2 SEND with kFlagData) is followed on the stream
// by its payload's bytes, at most kDataLimit of them. Anything else (wrong magic, unknown version
// or kind, a reserved field not zero) makes the owner close that connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/base/types.h"

namespace ketra::rt::wire {

inline constexpr std::uint8_t kMagic0 = 'K';
inline constexpr std::uint8_t kMagic1 = 'M';
inline constexpr std::uint8_t kVersion1 = 1;  // 32-bit wParam, lParam and result
inline constexpr std::uint8_t kVersion2 = 2;  // 64-bit wParam, lParam and result
inline constexpr std::uint8_t kVersion = kVersion2;  // what our own clients write

// magic, magic, version, kind: enough to know how long the frame is.
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kFrameSize = 32;        // a request of version 1; a reply of either version
inline constexpr std::size_t kRequestSizeV2 = 48;
inline constexpr std::size_t kMaxRequestSize = kRequestSizeV2;
inline constexpr std::size_t kReplySize = kFrameSize;

// The size of a request of `version`; 0 for a version this code does not speak.
constexpr std::size_t RequestSize(std::uint8_t version) {
  return version == kVersion1 ? kFrameSize : version == kVersion2 ? kRequestSizeV2 : 0;
}

enum class Kind : std::uint8_t {
  Send = 1,   // run the message through the window procedure, reply with its result
  Post = 2,   // queue the message, reply once queued (or refused)
  Reply = 3,  // owner -> client
  Watch = 4,  // client -> post service: turn this connection into a monitor of the window
  Record = 5, // post service's connection -> monitor: one message the window handled (kRecordSize bytes)
  Hung = 6,   // client -> post service (version 2): is the window's owner thread hung? REPLY result 1 or 0
};

// Request flags: the message is one of a broadcast; the request is a data message (version 2
// SEND of WM_COPYDATA only): lParam carries its tag and its payload-size bytes follow the request.
inline constexpr std::uint32_t kFlagBroadcast = 0x1;
inline constexpr std::uint32_t kFlagData = 0x2;
// A notification (version 2 SEND, never a data message): the owner runs the message as any SEND
// and writes no reply, since its sender never waits for one (SendNotifyMessage).
inline constexpr std::uint32_t kFlagNotify = 0x4;

// A request as the client means it. `deadline` is the low 32 bits of CLOCK_MONOTONIC in
// milliseconds (shared by all processes of the machine) after which the owner must not start
// a send, nor queue a post, any more; 0 means none. A WATCH and a HUNG carry none.
struct Request {
  Kind kind = Kind::Send;
  std::uint32_t seq = 0;
  HWND hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint32_t deadline = 0;
  bool broadcast = false;  // kFlagBroadcast
  // Version 1 carries the low 32 bits of wParam and lParam; they are read back widened (wParam
  // as an unsigned, lParam as a signed 32-bit value).
  std::uint8_t version = kVersion;
  bool data = false;  // kFlagData
  // The bytes that follow the request (a data message's). Decoding accepts any number: the
  // reader refuses one over kDataLimit before it trusts it.
  std::uint32_t payloadSize = 0;
  bool notify = false;  // kFlagNotify: no reply is written
};

// `status` is 0 (ERROR_SUCCESS) or the platform error number, e.g. 1816 for a full queue.
struct Reply {
  std::uint32_t seq = 0;
  HWND hwnd = 0;
  DWORD status = 0;
  LRESULT result = 0;      // version 1 carries its low 32 bits, read back sign-extended
  std::uint8_t version = kVersion;  // the request's
};

// A frame whose size depends on its version, in a buffer big enough for the largest.
template <std::size_t Capacity>
struct FrameBytes {
  std::array<std::uint8_t, Capacity> bytes{};
  std::size_t length = 0;
  const std::uint8_t* data() const { return bytes.data(); }
  std::uint8_t* data() { return bytes.data(); }
  std::size_t size() const { return length; }
  const std::uint8_t* begin() const { return bytes.data(); }
  const std::uint8_t* end() const { return bytes.data() + length; }
  std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
  std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
  bool operator==(const FrameBytes&) const = default;
};

using Bytes = std::array<std::uint8_t, kReplySize>;  // a reply
using RequestBytes = FrameBytes<kMaxRequestSize>;

// How a message reached the window, as a monitor is told.
enum class How : std::uint8_t {
  None = 0,       // no message: the last record of a monitor that missed some, with their count
  Sent = 1,       // SEND from another process
  Posted = 2,     // POST from another process
  Broadcast = 3,  // SEND or POST of another process's broadcast
  Local = 4,      // from a thread of the window's own process
};

// One message a window's procedure handled, as a monitor receives it; a monitor gets records of
// its WATCH's version.
inline constexpr std::size_t kRecordSize = 64;  // version 1
inline constexpr std::size_t kRecordSizeV2 = 96;
inline constexpr std::size_t kMaxRecordSize = kRecordSizeV2;
constexpr std::size_t RecordSize(std::uint8_t version) {
  return version == kVersion1 ? kRecordSize : version == kVersion2 ? kRecordSizeV2 : 0;
}
inline constexpr std::uint8_t kRecordSendBit = 0x80;  // in the byte that says how
inline constexpr std::size_t kProgramSize = 15;  // the kernel's process name, at most 15 bytes
struct Record {
  std::uint32_t notShown = 0;  // messages this monitor missed right before this one
  HWND hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;  // sends only; 0 otherwise
  std::uint32_t senderPid = 0;
  std::uint64_t timeUs = 0;  // CLOCK_REALTIME in microseconds when the procedure started
  std::uint64_t procNs = 0;  // time spent in the procedure
  How how = How::Local;
  bool send = false;   // the sender waited for `result` (kRecordSendBit on the wire)
  std::array<char, kProgramSize> program{};  // the sender's name, NUL-padded
  std::uint8_t version = kVersion;  // version 1 carries the low 32 bits of wParam, lParam, result
  // A data message's tag and size (version 2 only); 0 for any other message.
  std::uint64_t dataTag = 0;
  std::uint64_t dataSize = 0;
};
using RecordBytes = FrameBytes<kMaxRecordSize>;

RequestBytes Encode(const Request& request);
Bytes Encode(const Reply& reply);
RecordBytes Encode(const Record& record);

// The size of the request whose first kHeaderSize bytes `header` holds; 0 if they are no header
// of a version this code speaks (the connection is then malformed).
std::size_t RequestSizeOf(const std::uint8_t* header);

// Decoders read the version from the frame's header and then take the whole frame of that
// version (RequestSize, kReplySize, RecordSize), rejecting anything not valid for the direction.
std::optional<Request> DecodeRequest(const std::uint8_t* frame);
std::optional<Reply> DecodeReply(const std::uint8_t* frame);
std::optional<Record> DecodeRecord(const std::uint8_t* frame);

}  // namespace ketra::rt::wire

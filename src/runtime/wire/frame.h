// The wire format between processes: fixed-size frames over a Unix stream socket, one socket
// per window in the user's runtime folder. docs/protocol.md describes the same bytes in words.
//
// Every frame is kFrameSize bytes; integers are little-endian. A client writes requests (SEND,
// POST); the window's owner answers every request with exactly one REPLY carrying the same
// sequence number, in the order the requests arrived. Anything else (wrong magic, unknown
// version or kind, a reserved field not zero) makes the owner close that connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/base/types.h"

namespace ketra::rt::wire {

inline constexpr std::size_t kFrameSize = 32;
inline constexpr std::uint8_t kMagic0 = 'K';
inline constexpr std::uint8_t kMagic1 = 'M';
inline constexpr std::uint8_t kVersion = 1;

enum class Kind : std::uint8_t {
  Send = 1,   // run the message through the window procedure, reply with its result
  Post = 2,   // queue the message, reply once queued (or refused)
  Reply = 3,  // owner -> client
  Watch = 4,  // client -> post service: turn this connection into a monitor of the window
  Record = 5, // post service's connection -> monitor: one message the window handled (kRecordSize bytes)
};

// Request flags (the request's last four bytes): the message is one of a broadcast.
inline constexpr std::uint32_t kFlagBroadcast = 0x1;

// A request as the client means it. `deadline` is the low 32 bits of CLOCK_MONOTONIC in
// milliseconds (shared by all processes of the machine) after which the owner must not start
// a send, nor queue a post, any more; 0 means none. A WATCH carries none.
struct Request {
  Kind kind = Kind::Send;
  std::uint32_t seq = 0;
  HWND hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint32_t deadline = 0;
  bool broadcast = false;  // kFlagBroadcast
};

// `status` is 0 (ERROR_SUCCESS) or the platform error number, e.g. 1816 for a full queue.
struct Reply {
  std::uint32_t seq = 0;
  HWND hwnd = 0;
  DWORD status = 0;
  LRESULT result = 0;
};

using Bytes = std::array<std::uint8_t, kFrameSize>;

// How a message reached the window, as a monitor is told.
enum class How : std::uint8_t {
  None = 0,       // no message: the last record of a monitor that missed some, with their count
  Sent = 1,       // SEND from another process
  Posted = 2,     // POST from another process
  Broadcast = 3,  // SEND or POST of another process's broadcast
  Local = 4,      // from a thread of the window's own process
};

// One message a window's procedure handled, as a monitor receives it.
inline constexpr std::size_t kRecordSize = 64;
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
};
using RecordBytes = std::array<std::uint8_t, kRecordSize>;

Bytes Encode(const Request& request);
Bytes Encode(const Reply& reply);
RecordBytes Encode(const Record& record);

// Decoders take exactly kFrameSize bytes and reject anything not valid for the direction.
std::optional<Request> DecodeRequest(const std::uint8_t* frame);
std::optional<Reply> DecodeReply(const std::uint8_t* frame);
// Takes exactly kRecordSize bytes.
std::optional<Record> DecodeRecord(const std::uint8_t* frame);

}  // namespace ketra::rt::wire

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

#include "runtime/types.h"

namespace ketra::rt::wire {

inline constexpr std::size_t kFrameSize = 32;
inline constexpr std::uint8_t kMagic0 = 'K';
inline constexpr std::uint8_t kMagic1 = 'M';
inline constexpr std::uint8_t kVersion = 1;

enum class Kind : std::uint8_t {
  Send = 1,   // run the message through the window procedure, reply with its result
  Post = 2,   // queue the message, reply once queued (or refused)
  Reply = 3,  // owner -> client
};

// A request as the client means it. `deadline` is the low 32 bits of CLOCK_MONOTONIC in
// milliseconds (shared by all processes of the machine) after which the owner must not start
// the message any more; 0 means none. Posts carry no deadline.
struct Request {
  Kind kind = Kind::Send;
  std::uint32_t seq = 0;
  HWND hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint32_t deadline = 0;
};

// `status` is 0 (ERROR_SUCCESS) or the platform error number, e.g. 1816 for a full queue.
struct Reply {
  std::uint32_t seq = 0;
  HWND hwnd = 0;
  DWORD status = 0;
  LRESULT result = 0;
};

using Bytes = std::array<std::uint8_t, kFrameSize>;

Bytes Encode(const Request& request);
Bytes Encode(const Reply& reply);

// Decoders take exactly kFrameSize bytes and reject anything not valid for the direction.
std::optional<Request> DecodeRequest(const std::uint8_t* frame);
std::optional<Reply> DecodeReply(const std::uint8_t* frame);

}  // namespace ketra::rt::wire

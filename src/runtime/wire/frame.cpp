/*
 * Turns requests, replies and records into fixed-layout byte frames and back, in two protocol
 * versions. All frames share a 12-byte header; after it, version 1 stores parameters and results
 * in 32 bits and version 2 in 64, so the offsets of later fields come from a layout table chosen
 * by version. The encoders normalise what they write, while the decoders check magic, version,
 * kind and the flag or reserved bytes before filling a struct, and return nullopt for a frame that
 * breaks a rule.
 */
#include "runtime/wire/frame.h"

#include <cstring>

namespace ketra::rt::wire {

namespace {

// Lowest byte first whatever the host's own order: 0x01020304 is stored as 04 03 02 01.
void Put32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void Put64(std::uint8_t* at, std::uint64_t v) {
  Put32(at, static_cast<std::uint32_t>(v));
  Put32(at + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t Get64(const std::uint8_t* at) {
  return static_cast<std::uint64_t>(Get32(at)) | static_cast<std::uint64_t>(Get32(at + 4)) << 32;
}

// Two magic bytes, version and kind, then seq at 4 and the window at 8. A Record has no sequence
// number and passes its notShown count in that place.
void Header(std::uint8_t* b, std::uint8_t version, Kind kind, std::uint32_t seq, HWND hwnd) {
  b[0] = kMagic0;
  b[1] = kMagic1;
  b[2] = version;
  b[3] = static_cast<std::uint8_t>(kind);
  Put32(&b[4], seq);
  Put32(&b[8], hwnd);
}

// A parameter or a result: 32 bits in version 1 (the low ones), 64 in version 2.
void PutWide(std::uint8_t* at, bool v1, std::uint64_t value) {
  if (v1) {
    Put32(at, static_cast<std::uint32_t>(value));
  } else {
    Put64(at, value);
  }
}
std::uint64_t GetUnsignedWide(const std::uint8_t* at, bool v1) { return v1 ? Get32(at) : Get64(at); }
// Version 1 values are sign-extended: the bytes FF FF FF FF give -1 here but 4294967295 from
// GetUnsignedWide. A small negative lParam or result thus survives the 32-bit form.
std::int64_t GetSignedWide(const std::uint8_t* at, bool v1) {
  return v1 ? static_cast<std::int32_t>(Get32(at)) : static_cast<std::int64_t>(Get64(at));
}

bool KnownVersion(std::uint8_t version) { return version == kVersion1 || version == kVersion2; }

// Magic and a known version; the caller says which kinds its direction accepts.
bool HeaderValid(const std::uint8_t* f) { return f[0] == kMagic0 && f[1] == kMagic1 && KnownVersion(f[2]); }

bool AllZero(const std::uint8_t* at, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

// Where the fields after msg lie, by version (docs/protocol.md, "Frames").
struct RequestLayout {
  // `end` is one past the last request byte of the version; DecodeRequest uses it to know how far
  // a handle-only request must be zero.
  std::size_t wParam, lParam, deadline, flags, end;
};
constexpr RequestLayout kRequestV1{16, 20, 24, 28, 32};
constexpr RequestLayout kRequestV2{16, 24, 32, 36, 48};  // 40: payload size, 44: reserved
constexpr std::size_t kPayloadSizeAt = 40;

struct RecordLayout {
  std::size_t wParam, lParam, result, pid, time, proc, how, program;
};
constexpr RecordLayout kRecordV1{16, 20, 24, 28, 32, 40, 48, 49};
// The program name starts at 65 and the data tag at 80, so kProgramSize may be at most 15; a
// longer name would be overwritten by the tag.
constexpr RecordLayout kRecordV2{16, 24, 32, 40, 48, 56, 64, 65};  // 44: reserved
constexpr std::size_t kRecordDataTagAt = 80;  // version 2: the data message's tag and size
constexpr std::size_t kRecordDataSizeAt = 88;

}  // namespace

// Needs only the first three bytes, so a reader can learn the full length before the rest has
// arrived. 0 means the magic is wrong.
std::size_t RequestSizeOf(const std::uint8_t* header) {
  if (header[0] != kMagic0 || header[1] != kMagic1) return 0;
  return RequestSize(header[2]);
}

// Any version other than 1 is written as version 2. In version 1 wide values lose their high half
// without an error: a wParam of 0x100000002 goes out as 2.
RequestBytes Encode(const Request& r) {
  RequestBytes b;
  const bool v1 = r.version == kVersion1;
  const RequestLayout& at = v1 ? kRequestV1 : kRequestV2;
  b.length = v1 ? kFrameSize : kRequestSizeV2;
  Header(b.data(), v1 ? kVersion1 : kVersion2, r.kind, r.seq, r.hwnd);
  Put32(&b[12], r.msg);
  PutWide(&b[at.wParam], v1, r.wParam);
  PutWide(&b[at.lParam], v1, static_cast<std::uint64_t>(r.lParam));
  const bool handleOnly = r.kind == Kind::Watch || r.kind == Kind::Hung;  // nothing but the handle
  Put32(&b[at.deadline], handleOnly ? 0 : r.deadline);
  // Flags the frame cannot carry are dropped, not reported: version 1 has neither data nor notify,
  // and data wins when both are set. The message number is not checked here, but DecodeRequest
  // refuses a data request whose msg is not WM_COPYDATA.
  const bool data = !v1 && r.data && r.kind == Kind::Send;
  const bool notify = !v1 && r.notify && !data && r.kind == Kind::Send;
  Put32(&b[at.flags], (r.broadcast && !handleOnly ? kFlagBroadcast : 0) | (data ? kFlagData : 0) |
                          (notify ? kFlagNotify : 0));
  if (data) Put32(&b[kPayloadSizeAt], r.payloadSize);
  return b;
}

Bytes Encode(const Reply& r) {
  // The braces matter: nothing below writes the bytes after the result, and DecodeReply refuses a
  // reply in which they are not zero.
  Bytes b{};
  const bool v1 = r.version == kVersion1;
  Header(b.data(), v1 ? kVersion1 : kVersion2, Kind::Reply, r.seq, r.hwnd);
  Put32(&b[12], r.status);
  PutWide(&b[16], v1, static_cast<std::uint64_t>(r.result));
  return b;
}

// The caller must hold the whole frame for its version, as fields are read by offset with no
// length to check against. The payload of a data message is not part of the frame; only its size
// is returned.
std::optional<Request> DecodeRequest(const std::uint8_t* f) {
  if (!HeaderValid(f)) return std::nullopt;
  const auto kind = static_cast<Kind>(f[3]);
  const bool v1 = f[2] == kVersion1;
  // The hung question exists only in version 2. Reply and Record frames are refused too, as they
  // are not requests.
  if (kind != Kind::Send && kind != Kind::Post && kind != Kind::Watch && (kind != Kind::Hung || v1)) {
    return std::nullopt;
  }
  const RequestLayout& at = v1 ? kRequestV1 : kRequestV2;
  const std::uint32_t flags = Get32(&f[at.flags]);
  // An unknown flag fails the whole request rather than being ignored, so a new flag cannot be
  // sent to a peer that has not learnt it.
  if ((flags & ~(kFlagBroadcast | kFlagData | kFlagNotify)) != 0) return std::nullopt;
  const bool data = (flags & kFlagData) != 0;
  const bool notify = (flags & kFlagNotify) != 0;
  // Only a version 2 SEND that carries no data may ask for no reply.
  if (notify && (v1 || kind != Kind::Send || data)) return std::nullopt;
  // Only a version 2 SEND of WM_COPYDATA is a data message, and only a data message has a payload.
  if (data && (v1 || kind != Kind::Send || Get32(&f[12]) != WM_COPYDATA)) return std::nullopt;
  if (!v1 && !data && Get32(&f[kPayloadSizeAt]) != 0) return std::nullopt;
  if (!v1 && Get32(&f[kPayloadSizeAt + 4]) != 0) return std::nullopt;  // reserved
  // A watch and a hung question name only the window: everything after its handle is zero.
  if ((kind == Kind::Watch || kind == Kind::Hung) && !AllZero(&f[12], at.end - 12)) return std::nullopt;
  Request r;
  r.version = f[2];
  r.kind = kind;
  r.seq = Get32(&f[4]);
  r.hwnd = Get32(&f[8]);
  r.msg = Get32(&f[12]);
  r.wParam = GetUnsignedWide(&f[at.wParam], v1);
  r.lParam = GetSignedWide(&f[at.lParam], v1);
  r.deadline = Get32(&f[at.deadline]);
  r.broadcast = (flags & kFlagBroadcast) != 0;
  r.data = data;
  r.notify = notify;
  r.payloadSize = data ? Get32(&f[kPayloadSizeAt]) : 0;
  return r;
}

std::optional<Reply> DecodeReply(const std::uint8_t* f) {
  if (!HeaderValid(f) || static_cast<Kind>(f[3]) != Kind::Reply) return std::nullopt;
  const bool v1 = f[2] == kVersion1;
  // The first byte after the result, which starts at 16 and takes 4 bytes in version 1 and 8 in
  // version 2.
  const std::size_t reserved = v1 ? 20 : 24;
  if (!AllZero(&f[reserved], kReplySize - reserved)) return std::nullopt;
  Reply r;
  r.version = f[2];
  r.seq = Get32(&f[4]);
  r.hwnd = Get32(&f[8]);
  r.status = Get32(&f[12]);
  r.result = GetSignedWide(&f[16], v1);
  return r;
}

RecordBytes Encode(const Record& r) {
  RecordBytes b;
  const bool v1 = r.version == kVersion1;
  const RecordLayout& at = v1 ? kRecordV1 : kRecordV2;
  b.length = v1 ? kRecordSize : kRecordSizeV2;
  Header(b.data(), v1 ? kVersion1 : kVersion2, Kind::Record, r.notShown, r.hwnd);
  Put32(&b[12], r.msg);
  PutWide(&b[at.wParam], v1, r.wParam);
  PutWide(&b[at.lParam], v1, static_cast<std::uint64_t>(r.lParam));
  PutWide(&b[at.result], v1, static_cast<std::uint64_t>(r.result));
  Put32(&b[at.pid], r.senderPid);
  Put64(&b[at.time], r.timeUs);
  Put64(&b[at.proc], r.procNs);
  // The send bit shares a byte with the How value, so no How enumerator may use that bit;
  // DecodeRecord masks it off before comparing.
  b[at.how] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(r.how) | (r.send ? kRecordSendBit : 0));
  std::memcpy(&b[at.program], r.program.data(), kProgramSize);
  if (!v1) {
    Put64(&b[kRecordDataTagAt], r.dataTag);
    Put64(&b[kRecordDataSizeAt], r.dataSize);
  }
  return b;
}

std::optional<Record> DecodeRecord(const std::uint8_t* f) {
  if (!HeaderValid(f) || static_cast<Kind>(f[3]) != Kind::Record) return std::nullopt;
  const bool v1 = f[2] == kVersion1;
  const RecordLayout& at = v1 ? kRecordV1 : kRecordV2;
  if (!v1 && Get32(&f[44]) != 0) return std::nullopt;  // reserved
  const auto how = static_cast<How>(f[at.how] & ~kRecordSendBit);
  // A new How value must be added to this list as well, or records carrying it are refused.
  if (how != How::None && how != How::Sent && how != How::Posted && how != How::Broadcast && how != How::Local) {
    return std::nullopt;
  }
  if (how == How::None && (f[at.how] & kRecordSendBit) != 0) return std::nullopt;  // no message: no send
  Record r;
  r.version = f[2];
  r.notShown = Get32(&f[4]);
  r.hwnd = Get32(&f[8]);
  r.msg = Get32(&f[12]);
  r.wParam = GetUnsignedWide(&f[at.wParam], v1);
  r.lParam = GetSignedWide(&f[at.lParam], v1);
  r.result = GetSignedWide(&f[at.result], v1);
  r.senderPid = Get32(&f[at.pid]);
  r.timeUs = Get64(&f[at.time]);
  r.procNs = Get64(&f[at.proc]);
  r.how = how;
  r.send = (f[at.how] & kRecordSendBit) != 0;
  std::memcpy(r.program.data(), &f[at.program], kProgramSize);
  // Version 1 has no place for the tag and size; they keep the defaults of Record.
  if (!v1) {
    r.dataTag = Get64(&f[kRecordDataTagAt]);
    r.dataSize = Get64(&f[kRecordDataSizeAt]);
  }
  return r;
}

}  // namespace ketra::rt::wire

#include "runtime/wire/frame.h"

#include <cstring>

namespace ketra::rt::wire {

namespace {

void Put32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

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

template <class Frame = Bytes>
Frame Header(Kind kind, std::uint32_t seq, HWND hwnd) {
  Frame b{};
  b[0] = kMagic0;
  b[1] = kMagic1;
  b[2] = kVersion;
  b[3] = static_cast<std::uint8_t>(kind);
  Put32(&b[4], seq);
  Put32(&b[8], hwnd);
  return b;
}

// Magic, version and the kind byte; the caller says which kinds its direction accepts.
bool HeaderValid(const std::uint8_t* f) {
  return f[0] == kMagic0 && f[1] == kMagic1 && f[2] == kVersion;
}

}  // namespace

Bytes Encode(const Request& r) {
  Bytes b = Header(r.kind, r.seq, r.hwnd);
  Put32(&b[12], r.msg);
  Put32(&b[16], r.wParam);
  Put32(&b[20], static_cast<std::uint32_t>(r.lParam));
  Put32(&b[24], r.kind == Kind::Watch ? 0 : r.deadline);
  Put32(&b[28], r.broadcast && r.kind != Kind::Watch ? kFlagBroadcast : 0);
  return b;
}

Bytes Encode(const Reply& r) {
  Bytes b = Header(Kind::Reply, r.seq, r.hwnd);
  Put32(&b[12], r.status);
  Put32(&b[16], static_cast<std::uint32_t>(r.result));
  return b;
}

std::optional<Request> DecodeRequest(const std::uint8_t* f) {
  if (!HeaderValid(f)) return std::nullopt;
  const auto kind = static_cast<Kind>(f[3]);
  if (kind != Kind::Send && kind != Kind::Post && kind != Kind::Watch) return std::nullopt;
  const std::uint32_t flags = Get32(&f[28]);
  if ((flags & ~kFlagBroadcast) != 0) return std::nullopt;
  if (kind == Kind::Watch && Get32(&f[24]) != 0) return std::nullopt;
  // A watch names only the window: everything after its handle is zero.
  if (kind == Kind::Watch && (flags != 0 || Get32(&f[12]) != 0 || Get32(&f[16]) != 0 || Get32(&f[20]) != 0)) {
    return std::nullopt;
  }
  Request r;
  r.kind = kind;
  r.seq = Get32(&f[4]);
  r.hwnd = Get32(&f[8]);
  r.msg = Get32(&f[12]);
  r.wParam = Get32(&f[16]);
  r.lParam = static_cast<LPARAM>(Get32(&f[20]));
  r.deadline = Get32(&f[24]);
  r.broadcast = (flags & kFlagBroadcast) != 0;
  return r;
}

std::optional<Reply> DecodeReply(const std::uint8_t* f) {
  if (!HeaderValid(f) || static_cast<Kind>(f[3]) != Kind::Reply) return std::nullopt;
  if (Get32(&f[20]) != 0 || Get32(&f[24]) != 0 || Get32(&f[28]) != 0) return std::nullopt;
  Reply r;
  r.seq = Get32(&f[4]);
  r.hwnd = Get32(&f[8]);
  r.status = Get32(&f[12]);
  r.result = static_cast<LRESULT>(Get32(&f[16]));
  return r;
}

RecordBytes Encode(const Record& r) {
  RecordBytes b = Header<RecordBytes>(Kind::Record, r.notShown, r.hwnd);
  Put32(&b[12], r.msg);
  Put32(&b[16], r.wParam);
  Put32(&b[20], static_cast<std::uint32_t>(r.lParam));
  Put32(&b[24], static_cast<std::uint32_t>(r.result));
  Put32(&b[28], r.senderPid);
  Put64(&b[32], r.timeUs);
  Put64(&b[40], r.procNs);
  b[48] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(r.how) | (r.send ? kRecordSendBit : 0));
  std::memcpy(&b[49], r.program.data(), kProgramSize);
  return b;
}

std::optional<Record> DecodeRecord(const std::uint8_t* f) {
  if (!HeaderValid(f) || static_cast<Kind>(f[3]) != Kind::Record) return std::nullopt;
  const auto how = static_cast<How>(f[48] & ~kRecordSendBit);
  if (how != How::None && how != How::Sent && how != How::Posted && how != How::Broadcast && how != How::Local) {
    return std::nullopt;
  }
  if (how == How::None && (f[48] & kRecordSendBit) != 0) return std::nullopt;  // no message: no send
  Record r;
  r.notShown = Get32(&f[4]);
  r.hwnd = Get32(&f[8]);
  r.msg = Get32(&f[12]);
  r.wParam = Get32(&f[16]);
  r.lParam = static_cast<LPARAM>(Get32(&f[20]));
  r.result = static_cast<LRESULT>(Get32(&f[24]));
  r.senderPid = Get32(&f[28]);
  r.timeUs = Get64(&f[32]);
  r.procNs = Get64(&f[40]);
  r.how = how;
  r.send = (f[48] & kRecordSendBit) != 0;
  std::memcpy(r.program.data(), &f[49], kProgramSize);
  return r;
}

}  // namespace ketra::rt::wire

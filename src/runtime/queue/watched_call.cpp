/*
 * Runs a window procedure, times it and publishes the call to the window's monitors as one record.
 * OriginOf describes a request that came over a connection; CallWatched copies the origin into the
 * record and fills in what it leaves blank, taking pid 0 as this process. The record goes out
 * after the procedure returns, so a procedure that throws publishes nothing.
 */
#include "runtime/queue/watched_call.h"

#include "runtime/queue/thread_queue.h"
#include "sys/system.h"

namespace ketra::rt {

LRESULT CallWatched(Window& window, UINT msg, WPARAM wParam, LPARAM lParam, const MessageOrigin& origin,
                    bool isSend, const EarlyReply* reply) {
  wire::Record record;
  if (origin.data != nullptr) {  // read before the procedure, which may write to it
    record.dataTag = origin.data->tag;
    record.dataSize = origin.data->dataSize;
  }
  // Wall time stamps the start; the duration uses the monotonic clock, which setting the clock
  // cannot skew.
  record.timeUs = sys::RealtimeNs() / 1000;
  const std::uint64_t start = sys::MonotonicNs();
  const LRESULT result = window.proc.load(std::memory_order_acquire)(window.hwnd, msg, wParam, lParam);
  record.procNs = sys::MonotonicNs() - start;
  record.hwnd = window.hwnd;
  record.msg = msg;
  record.wParam = wParam;
  record.lParam = lParam;
  // A send answered early with 5 whose procedure then returns 0 is recorded as 5.
  record.result = !isSend ? 0 : reply != nullptr && reply->replied() ? reply->repliedResult() : result;
  record.send = isSend;
  record.how = origin.how;
  static const std::uint32_t self = sys::ProcessId();
  record.senderPid = origin.pid != 0 ? origin.pid : self;
  record.program = origin.program;
  if (record.program[0] == '\0') {
    static const auto selfName = MessageOrigin::ProgramOf(self);
    record.program = record.senderPid == self ? selfName : MessageOrigin::ProgramOf(record.senderPid);
  }
  // Every caller runs the procedure on the window's own thread, whose queue sends held records
  // before it waits long.
  if (window.monitors.Publish(record)) window.owner->heldRecords().Hold(window.hwnd);
  return result;
}

MessageOrigin OriginOf(ClientConnection& c, bool broadcast, bool isSend, bool named) {
  MessageOrigin origin;
  // Broadcast wins over isSend: a broadcast post is not recorded as Posted.
  origin.how = broadcast ? wire::How::Broadcast : isSend ? wire::How::Sent : wire::How::Posted;
  origin.pid = static_cast<std::uint32_t>(c.peerPid);
  if (!named) return origin;
  if (c.peerProgram[0] == '\0') c.peerProgram = MessageOrigin::ProgramOf(static_cast<std::uint32_t>(c.peerPid));
  origin.program = c.peerProgram;
  return origin;
}

}  // namespace ketra::rt

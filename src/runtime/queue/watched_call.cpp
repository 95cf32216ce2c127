#include "runtime/queue/watched_call.h"

#include <time.h>
#include <unistd.h>

#include "runtime/queue/thread_queue.h"
#include "sys/system.h"

namespace ketra::rt {

namespace {

std::uint64_t NowNs(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

LRESULT CallWatched(Window& window, UINT msg, WPARAM wParam, LPARAM lParam, const MessageOrigin& origin,
                    bool isSend) {
  wire::Record record;
  record.timeUs = NowNs(CLOCK_REALTIME) / 1000;
  const std::uint64_t start = NowNs(CLOCK_MONOTONIC);
  const LRESULT result = window.proc.load(std::memory_order_acquire)(window.hwnd, msg, wParam, lParam);
  record.procNs = NowNs(CLOCK_MONOTONIC) - start;
  record.hwnd = window.hwnd;
  record.msg = msg;
  record.wParam = wParam;
  record.lParam = lParam;
  record.result = isSend ? result : 0;
  record.send = isSend;
  record.how = origin.how;
  static const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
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
  origin.how = broadcast ? wire::How::Broadcast : isSend ? wire::How::Sent : wire::How::Posted;
  origin.pid = static_cast<std::uint32_t>(c.peerPid);
  if (!named) return origin;
  if (c.peerProgram[0] == '\0') c.peerProgram = MessageOrigin::ProgramOf(static_cast<std::uint32_t>(c.peerPid));
  origin.program = c.peerProgram;
  return origin;
}

}  // namespace ketra::rt

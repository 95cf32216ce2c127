#include "runtime/queue/send_server.h"

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/wire/frame.h"
#include "runtime/queue/watched_call.h"
#include "runtime/window/window.h"

namespace ketra::rt {

namespace {

// The procedure answers before it returns: the REPLY goes out now, and none follows its return.
class EarlyReplyToPeer final : public EarlyReply {
 public:
  EarlyReplyToPeer(ClientConnection& c, const wire::Reply& reply) : c_(c), reply_(reply) {}

 private:
  void Release(LRESULT result) override {
    reply_.result = result;
    c_.QueueReply(reply_);
    (void)c_.Flush();  // what the socket cannot take now goes once the procedure has returned
  }
  ClientConnection& c_;  // busy while its frame runs, so never closed under the procedure
  wire::Reply reply_;
};

// Connections a thread keeps at most; beyond, the least recently active idle one makes room, so a
// client hoarding connections cannot lock out the others.
constexpr std::size_t kMaxConnections = 512;

}  // namespace

SendServer::SendServer(sys::Epoll& epoll) : server_(epoll, *this, kMaxConnections) {}

SendServer::~SendServer() = default;

// Sent messages from other processes: every whole request on the connection, one at a time,
// each reply written before the next frame runs (a notification has none).
void SendServer::ServeFrames(ClientConnection& c) {
  Window& window = c.window();
  wire::Request request;
  while (!c.closeRequested && !c.HasQueuedReplies()) {
    const auto next = c.frames().Next(&request);
    if (next == FrameReader::Result::NeedMore) break;
    if (next == FrameReader::Result::TooLarge) {
      // Its sender learns why; the bytes it announced are never read, so the stream ends here.
      c.QueueReply(wire::Reply{request.seq, request.hwnd, ERROR_DATA_TOO_LARGE, 0, request.version});
      c.closeRequested = true;
      break;
    }
    if (next == FrameReader::Result::Malformed || request.kind != wire::Kind::Send) {
      c.closeRequested = true;  // posts travel on the window's .post socket, never here
      break;
    }
    wire::Reply reply{request.seq, request.hwnd, ERROR_SUCCESS, 0, request.version};
    if (request.hwnd != window.hwnd || !window.alive.load(std::memory_order_acquire)) {
      reply.status = ERROR_INVALID_WINDOW_HANDLE;
    } else if (WireDeadlinePassed(request.deadline)) {
      reply.status = ERROR_TIMEOUT;  // its sender has given up: the message is never delivered
    } else if (request.msg == WM_COPYDATA && !request.data) {
      reply.status = ERROR_INVALID_PARAMETER;  // its lParam would be a pointer of another process
    } else {
      EarlyReplyToPeer early(c, reply);
      // A notification's sender waits for nothing: there is nobody to release early.
      EarlyReply* answerer = request.notify ? nullptr : &early;
      try {
        reply.result = request.data ? CallWithData(c, request, answerer) : CallPlain(c, request, answerer);
      } catch (...) {
        // The sender learns of the failure from the closed connection, unless it has its answer.
        if (!early.replied()) c.closeRequested = true;
        throw;
      }
      if (early.replied()) {
        if (!c.Flush()) break;
        continue;
      }
    }
    // A notification's sender never reads a reply: it gets none, whatever became of it.
    if (request.notify) continue;
    c.QueueReply(reply);
    if (!c.Flush()) break;  // the client is not reading: take no more of its frames for now
  }
}

LRESULT SendServer::CallPlain(ClientConnection& c, const wire::Request& request, EarlyReply* early) {
  return CallProcedure(c.window(), request.msg, request.wParam, request.lParam, /*isSend=*/true, early,
                       [&] { return OriginOf(c, request.broadcast, /*isSend=*/true); });
}

// A data message: the procedure gets the payload where the reader gathered it, for the call only.
LRESULT SendServer::CallWithData(ClientConnection& c, const wire::Request& request, EarlyReply* early) {
  const auto payload = c.frames().Payload();
  COPYDATA data;
  data.tag = static_cast<std::uint64_t>(request.lParam);
  data.dataSize = payload.size();
  data.data = payload.empty() ? nullptr : payload.data();
  return CallProcedure(c.window(), WM_COPYDATA, request.wParam, reinterpret_cast<LPARAM>(&data), /*isSend=*/true,
                       early, [&] {
                         MessageOrigin origin = OriginOf(c, request.broadcast, /*isSend=*/true);
                         origin.data = &data;
                         return origin;
                       });
}

}  // namespace ketra::rt

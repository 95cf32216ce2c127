// A window procedure call as its monitors see it: with nobody watching, the call and one check
// of MonitorList::Active; while monitors watch, timed and then told to them.
#pragma once

#include <atomic>

#include "runtime/queue/early_reply.h"
#include "runtime/transport/client_connection.h"
#include "runtime/monitor/message_origin.h"
#include "runtime/base/types.h"
#include "runtime/window/window.h"

namespace ketra::rt {

// Runs the procedure and publishes a record of the call. `isSend`: its result is the sender's
// (the one `reply` gave early, if it did).
LRESULT CallWatched(Window& window, UINT msg, WPARAM wParam, LPARAM lParam, const MessageOrigin& origin,
                    bool isSend, const EarlyReply* reply);

// Runs `window`'s procedure on its own thread, through CallWatched while monitors watch;
// `origin()` (a MessageOrigin) is asked for only then. `reply`: the message was sent by another
// thread or process, and the procedure may answer it early through it (nullptr for anything
// else). Returns the sender's result: the early one if the procedure replied.
template <class OriginFn>
LRESULT CallProcedure(Window& window, UINT msg, WPARAM wParam, LPARAM lParam, bool isSend, EarlyReply* reply,
                      OriginFn&& origin) {
  const CurrentSendScope scope(reply);
  const LRESULT result = window.monitors.Active()
                             ? CallWatched(window, msg, wParam, lParam, origin(), isSend, reply)
                             : window.proc.load(std::memory_order_acquire)(window.hwnd, msg, wParam, lParam);
  return reply != nullptr && reply->replied() ? reply->repliedResult() : result;
}

// The origin of a request arriving on `c`: how it came and its peer's pid; when `named`, also its
// program, looked up once per connection.
MessageOrigin OriginOf(ClientConnection& c, bool broadcast, bool isSend, bool named = true);

}  // namespace ketra::rt

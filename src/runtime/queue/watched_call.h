// A window procedure call as its monitors see it: with nobody watching, the call and one check
// of MonitorList::Active; while monitors watch, timed and then told to them.
#pragma once

#include <atomic>

#include "runtime/transport/client_connection.h"
#include "runtime/monitor/message_origin.h"
#include "runtime/base/types.h"
#include "runtime/window/window.h"

namespace ketra::rt {

// Runs the procedure and publishes a record of the call. `isSend`: its result is the sender's.
LRESULT CallWatched(Window& window, UINT msg, WPARAM wParam, LPARAM lParam, const MessageOrigin& origin,
                    bool isSend);

// Runs `window`'s procedure on its own thread, through CallWatched while monitors watch;
// `origin()` (a MessageOrigin) is asked for only then.
template <class OriginFn>
LRESULT CallProcedure(Window& window, UINT msg, WPARAM wParam, LPARAM lParam, bool isSend, OriginFn&& origin) {
  if (!window.monitors.Active()) return window.proc.load(std::memory_order_acquire)(window.hwnd, msg, wParam, lParam);
  return CallWatched(window, msg, wParam, lParam, origin(), isSend);
}

// The origin of a request arriving on `c`: how it came and its peer's pid; when `named`, also its
// program, looked up once per connection.
MessageOrigin OriginOf(ClientConnection& c, bool broadcast, bool isSend, bool named = true);

}  // namespace ketra::rt

// A window procedure call while monitors watch the window: timed, then told to them. Called
// only after the one check of MonitorList::Active, so that an unwatched window pays nothing more.
#pragma once

#include "runtime/client_connection.h"
#include "runtime/message_origin.h"
#include "runtime/types.h"
#include "runtime/window.h"

namespace ketra::rt {

// Runs the procedure and publishes a record of the call. `isSend`: its result is the sender's.
LRESULT CallWatched(Window& window, UINT msg, WPARAM wParam, LPARAM lParam, const MessageOrigin& origin,
                    bool isSend);

// The origin of a request arriving on `c`: its peer's pid, and its program looked up once per
// connection.
MessageOrigin OriginOf(ClientConnection& c, bool broadcast, bool isSend);

}  // namespace ketra::rt

// A WATCH request on a window's `.post` socket: the connection becomes one of the window's
// monitors (see MonitorList and docs/protocol.md, "Watching a window").
#pragma once

#include "runtime/transport/client_connection.h"
#include "runtime/wire/frame.h"

namespace ketra::rt {

// Answers the request and, on success, attaches the connection. The REPLY is written before
// any record, so the monitor reads it first; a failure is queued as an ordinary REPLY.
void ServeWatch(ClientConnection& c, const wire::Request& request);

}  // namespace ketra::rt

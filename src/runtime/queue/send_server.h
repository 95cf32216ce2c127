// The SEND side of a thread's windows: their `<handle>` sockets and the connections of clients
// sending to them, served on the thread's own epoll set. Each whole SEND frame runs the window's
// procedure and is answered with a REPLY before the connection's next frame runs; a data message's
// procedure sees its payload in place, for the length of the call.
//
// Thread rule: the thread that owns the windows, only.
#pragma once

#include "runtime/queue/early_reply.h"
#include "runtime/transport/connection_server.h"
#include "runtime/wire/frame.h"

namespace ketra::rt {

class SendServer : private ConnectionServer::Handler {
 public:
  explicit SendServer(sys::Epoll& epoll);
  ~SendServer() override;
  SendServer(const SendServer&) = delete;
  SendServer& operator=(const SendServer&) = delete;

  ConnectionServer& connections() { return server_; }

 private:
  void ServeFrames(ClientConnection& c) override;
  LRESULT CallPlain(ClientConnection& c, const wire::Request& request, EarlyReply* early);
  LRESULT CallWithData(ClientConnection& c, const wire::Request& request, EarlyReply* early);

  ConnectionServer server_;
};

}  // namespace ketra::rt

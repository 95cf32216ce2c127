#include "runtime/post/monitor_attach.h"

#include "runtime/base/errors.h"
#include "sys/system.h"

namespace ketra::rt {

namespace {

struct Detacher {
  Detacher(std::shared_ptr<Window> w, std::uint64_t monitorId) : window(std::move(w)), id(monitorId) {}
  ~Detacher() {
    if (window->alive.load(std::memory_order_acquire)) window->monitors.Detach(id);
  }
  Detacher(const Detacher&) = delete;
  Detacher& operator=(const Detacher&) = delete;
  const std::shared_ptr<Window> window;
  const std::uint64_t id;
};

}  // namespace

void ServeWatch(ClientConnection& c, const wire::Request& request) {
  Window& window = c.window();
  wire::Reply reply{request.seq, request.hwnd, ERROR_SUCCESS, 0, request.version};
  if (request.hwnd != window.hwnd || !window.alive.load(std::memory_order_acquire)) {
    reply.status = ERROR_INVALID_WINDOW_HANDLE;
    return c.QueueReply(reply);
  }
  // The window's thread writes records on its own descriptor of the socket: the connection may be
  // closed here while a record is being written there.
  auto own = sys::Duplicate(c.fd());
  if (!own) {
    reply.status = ErrorFromSystem(own.error());
    return c.QueueReply(reply);
  }
  std::uint64_t id = 0;
  if (!window.monitors.Attach(std::move(*own), wire::Encode(reply), request.version, &id)) {
    reply.status = ERROR_NOT_ENOUGH_QUOTA;
    return c.QueueReply(reply);
  }
  // Detached when the connection closes: the monitor hung up or misbehaved. A window being
  // destroyed keeps its monitors until it is gone, so that they see its last messages (WM_CLOSE).
  c.watch = std::make_shared<Detacher>(c.windowShared(), id);
}

}  // namespace ketra::rt

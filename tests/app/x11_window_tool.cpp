// x11-window-tool: what the window test under Xvfb needs from the X server, waiting on X events
// only (never sleeping).
//
//   x11-window-tool await TITLE TIMEOUT_MS   waits until a top-level window titled TITLE is
//       mapped and has drawn itself, then prints its id. "Drawn" is learned from the client:
//       two _NET_WM_PING round trips, the second sent only after the first came back, so the
//       client has gone through its event loop (and its expose painting) in between, and its
//       drawing requests precede its reply on its connection.
//   x11-window-tool close WINDOW             asks the window to close, as a window manager's
//       close button does (WM_DELETE_WINDOW).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

std::string Title(Display* d, Window w) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) == 0 || name == nullptr) return {};
  std::string title(name);
  XFree(name);
  return title;
}

bool IsMappedWithTitle(Display* d, Window w, const std::string& title) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(d, w, &attributes) == 0) return false;
  return attributes.map_state == IsViewable && Title(d, w) == title;
}

// The next event, or false at the deadline. Waits in select() on the connection.
bool NextEvent(Display* d, XEvent* event, Clock::time_point deadline) {
  while (XPending(d) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    timeval tv{static_cast<time_t>(left.count() / 1'000'000),
               static_cast<suseconds_t>(left.count() % 1'000'000)};
    select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
  }
  XNextEvent(d, event);
  return true;
}

Window FindMapped(Display* d, const std::string& title, Clock::time_point deadline) {
  Window root = DefaultRootWindow(d);
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, root, &rootReturn, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      if (IsMappedWithTitle(d, children[i], title)) {
        const Window found = children[i];
        XFree(children);
        return found;
      }
    }
    if (children != nullptr) XFree(children);
  }
  XEvent event;
  while (NextEvent(d, &event, deadline)) {
    if (event.type == MapNotify && IsMappedWithTitle(d, event.xmap.window, title)) {
      return event.xmap.window;
    }
  }
  return 0;
}

bool Ping(Display* d, Window w, long serial, Clock::time_point deadline) {
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = w;
  ping.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
  ping.xclient.data.l[1] = serial;
  ping.xclient.data.l[2] = static_cast<long>(w);
  XSendEvent(d, w, False, NoEventMask, &ping);
  XFlush(d);
  XEvent event;
  while (NextEvent(d, &event, deadline)) {
    if (event.type == ClientMessage && event.xclient.data.l[1] == serial) return true;
  }
  return false;
}

int Await(const std::string& title, long timeoutMs) {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) {
    std::fprintf(stderr, "x11-window-tool: cannot open the display\n");
    return 2;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Maps of new windows arrive as substructure events; the client's ping replies go to the root
  // with StructureNotify (or SubstructureRedirect, which only a window manager may select).
  XSelectInput(d.get(), DefaultRootWindow(d.get()), SubstructureNotifyMask | StructureNotifyMask);
  XSync(d.get(), False);
  const Window w = FindMapped(d.get(), title, deadline);
  if (w == 0) {
    std::fprintf(stderr, "x11-window-tool: no window \"%s\" was mapped in time\n", title.c_str());
    return 1;
  }
  for (long serial = 1; serial <= 2; ++serial) {
    if (!Ping(d.get(), w, serial, deadline)) {
      std::fprintf(stderr, "x11-window-tool: window 0x%lx did not answer\n", w);
      return 1;
    }
  }
  std::printf("%lu\n", w);
  return 0;
}

int Close(Window w) {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) return 2;
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(d.get(), w, False, NoEventMask, &close);
  XSync(d.get(), False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "await") == 0) {
    return Await(argv[2], std::strtol(argv[3], nullptr, 10));
  }
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    return Close(static_cast<Window>(std::strtoul(argv[2], nullptr, 10)));
  }
  std::fprintf(stderr, "usage: x11-window-tool await TITLE TIMEOUT_MS | close WINDOW\n");
  return 2;
}

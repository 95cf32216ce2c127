// The server window shown on a display, in a process of its own (ketra-bench-shown), for the
// shown-window figures: the path a user runs, where the count is painted, not only laid out.
// The display is a private Xvfb that this object starts (and stops) itself; where no X server
// can run, the window is shown on Qt's offscreen platform instead, which still paints.
//
// Threads: main thread only. Children inherit the environment, so the private runtime folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/event_loop.h"
#include "runtime/base/types.h"

namespace ketra::bench {

// What the window says of Edit1 (see hosts/shown_host.cpp).
struct ShownStats {
  std::int64_t count1 = 0;      // MsgCount1
  std::int64_t changedNs = 0;   // CLOCK_MONOTONIC time of Edit1's latest change of text
  std::uint64_t paints = 0;     // Edit1's paint events so far
  std::string painted;          // the text of the latest
  std::int64_t paintedNs = 0;   // its time
};

class ShownServer {
 public:
  // Throws if the window cannot be started.
  ShownServer();
  ~ShownServer();
  ShownServer(const ShownServer&) = delete;
  ShownServer& operator=(const ShownServer&) = delete;

  rt::HWND hwnd() const { return hwnd_; }
  // "a private Xvfb" or "Qt's offscreen platform (no X server could run)", for the report.
  const std::string& display() const { return display_; }

  ShownStats Stats();
  // Once Edit1 has painted `count`.
  ShownStats WaitPainted(std::int64_t count);

 private:
  ShownStats ReadStats();

  std::unique_ptr<EventLoopChild> xvfb_;    // none on the offscreen platform
  std::unique_ptr<EventLoopChild> window_;
  rt::HWND hwnd_ = 0;
  std::string display_;
};

}  // namespace ketra::bench

// A real ketra-monitor process watching one window of this process, for the monitor figures.
// Its lines go through a FIFO to a shell that reads the first and throws the rest away, so the
// monitor writes and formats every line while nothing in this process spends time on them.
// The constructor returns once the monitor watches: a WM_NULL probe is sent to the window until
// one reaches the monitor (a probe sent before it attached is never shown).
//
// Threads: main thread only; the window must belong to another thread of this process.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "driver/event_loop.h"
#include "runtime/base/types.h"

namespace ketra::bench {

class WatchingMonitor {
 public:
  // `fifo` is a path for the FIFO, in a private folder. Throws if the monitor does not watch.
  WatchingMonitor(rt::HWND hwnd, const std::string& fifo);
  // Ends the monitor (continued first if stopped) and waits for it.
  ~WatchingMonitor();
  WatchingMonitor(const WatchingMonitor&) = delete;
  WatchingMonitor& operator=(const WatchingMonitor&) = delete;

  // SIGSTOP and SIGCONT: a stalled monitor.
  void Stop();
  void Continue();

 private:
  std::unique_ptr<EventLoopChild> shell_;
  pid_t monitor_ = 0;
  std::string fifo_;
};

}  // namespace ketra::bench

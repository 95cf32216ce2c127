// One watched window: libketra's monitor of it, with what its outcomes mean for ketra-monitor
// (an exit code and words). Owned by the monitor's one thread.
//
// Attaching does not wait: Start asks the window's owner, and its answer is read like the
// records, when the descriptor is readable. An owner that never answers (a stopped or hung
// program) so holds up only its own window, until WaitMs() runs out.
#pragma once

#include <ketra/ketra.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ketra::monitor {

struct MonitorCloser {
  void operator()(ketra_monitor* monitor) const { ketra_monitor_close(monitor); }
};

class WindowWatch {
 public:
  // Asks to watch. Null on failure, with the exit code and the words for it: "no window" only
  // for a window found gone, never for a failure of this process.
  static std::unique_ptr<WindowWatch> Start(std::uint32_t hwnd, int* exitCode, std::string* problem);

  WindowWatch(std::uint32_t hwnd, ketra_monitor* monitor) : hwnd_(hwnd), monitor_(monitor) {}

  std::uint32_t hwnd() const { return hwnd_; }
  int fd() const { return ketra_monitor_fd(monitor_.get()); }
  // Until the owner has answered, how long it still has (0: read now, to learn it is late).
  bool attached() const { return ketra_monitor_attached(monitor_.get()) != 0; }
  std::uint32_t WaitMs() const { return ketra_monitor_wait_ms(monitor_.get()); }

  // More: read what there was. Full: the read was filled, more may wait. Ended: the window is
  // gone (before it answered: exit code "no window"). Failed: anything else that ends the
  // watch. For the last two, `exitCode` and `problem` say why.
  enum class ReadResult { More, Full, Ended, Failed };
  // One read of what has arrived; `each` gets every record.
  ReadResult ReadRecords(const std::function<void(const ketra_monitor_record&)>& each, int* exitCode,
                         std::string* problem);

 private:
  const std::uint32_t hwnd_;
  std::unique_ptr<ketra_monitor, MonitorCloser> monitor_;
};

}  // namespace ketra::monitor

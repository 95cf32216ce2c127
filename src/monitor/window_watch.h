// One watched window: a connection to its `.post` socket that asked to watch it (a WATCH
// request), and the records that arrive on it. Owned by the monitor's one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/frame.h"
#include "sys/unique_fd.h"

namespace ketra::monitor {

class WindowWatch {
 public:
  // Connects and asks to watch. Null on failure, with the exit code and the words for it.
  static std::unique_ptr<WindowWatch> Start(std::uint32_t hwnd, int* exitCode, std::string* problem);

  WindowWatch(std::uint32_t hwnd, sys::UniqueFd fd) : hwnd_(hwnd), fd_(std::move(fd)) {}

  std::uint32_t hwnd() const { return hwnd_; }
  int fd() const { return fd_.get(); }

  // More: read what there was. Full: the read was filled, more may wait. Ended: see below.
  enum class ReadResult { More, Full, Ended };
  // One read of what has arrived; `each` gets every whole record. Ended: the window is gone (or
  // sent what is no record, which is the same to a monitor).
  ReadResult ReadRecords(const std::function<void(const rt::wire::Record&)>& each);

 private:
  const std::uint32_t hwnd_;
  sys::UniqueFd fd_;
  std::vector<std::uint8_t> buf_;  // a partial record left from the last read
};

}  // namespace ketra::monitor

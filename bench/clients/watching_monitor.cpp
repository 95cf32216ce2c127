/*
 * Starts a monitor under a shell and establishes that it is watching by sending probes until its
 * first output line arrives. The shell reports the monitor's pid first, which later signals go to
 * directly, and then "attached". Destruction ends the monitor, and the shell follows once the FIFO
 * has no writer left.
 */
#include "clients/watching_monitor.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <stdexcept>

#include "driver/event_loop.h"
#include "runtime/window_messages.h"

namespace ketra::bench {

namespace {

// $0 monitor, $1 handle, $2 FIFO. Says "pid N" (the monitor's), then "attached" once the
// monitor's first line has come through.
constexpr const char* kScript =
    "mkfifo \"$2\" || exit 1\n"
    "\"$0\" \"$1\" > \"$2\" &\n"
    "echo \"pid $!\"\n"
    "{ IFS= read -r first && echo attached; exec cat > /dev/null; } < \"$2\"\n";

// How long one probe may go unanswered before the next is sent.
constexpr auto kProbeWait = std::chrono::milliseconds(300);

}  // namespace

WatchingMonitor::WatchingMonitor(rt::HWND hwnd, const std::string& fifo) : fifo_(fifo) {
  ::unlink(fifo_.c_str());
  shell_ = std::make_unique<EventLoopChild>("/bin/sh", std::vector<std::string>{"-c", kScript, KETRA_MONITOR,
                                                                         std::to_string(hwnd), fifo_});
  // This line comes before the shell opens the FIFO for reading; the monitor's side cannot open it
  // for writing until then.
  const std::string pidLine = shell_->ReadLine();
  if (pidLine.rfind("pid ", 0) != 0) throw std::runtime_error("no monitor pid: " + pidLine);
  monitor_ = static_cast<pid_t>(std::stol(pidLine.substr(4)));
  const auto giveUp = std::chrono::steady_clock::now() + kGenerousBound;
  while (std::chrono::steady_clock::now() < giveUp) {
    rt::SendMessage(hwnd, rt::WM_NULL, 0, 0);
    if (const auto line = shell_->ReadLineWithin(kProbeWait)) {
      if (*line != "attached") throw std::runtime_error("unexpected from the monitor's shell: " + *line);
      return;
    }
  }
  throw std::runtime_error("ketra-monitor never showed a probe");
}

// SIGCONT goes first because a stopped process would keep SIGTERM pending.
WatchingMonitor::~WatchingMonitor() {
  ::kill(monitor_, SIGCONT);
  ::kill(monitor_, SIGTERM);  // ketra-monitor ends cleanly on it
  // An exception must not leave a destructor, so a failed end is just reported.
  try {
    shell_->WaitForEnd();
  } catch (const std::exception& e) {
    std::cerr << "ketra-bench: the monitor did not end cleanly: " << e.what() << '\n';
  }
  ::unlink(fifo_.c_str());
}

void WatchingMonitor::Stop() { ::kill(monitor_, SIGSTOP); }

void WatchingMonitor::Continue() { ::kill(monitor_, SIGCONT); }

}  // namespace ketra::bench

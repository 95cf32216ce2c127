// One run of the real ketra-send, started and waited for inside the main thread's event loop
// (EventLoopChild), so that the window this process serves keeps answering meanwhile.
//
// The client is started with posix_spawn (ChildProcess), not QProcess: QProcess forks, and a
// fork from this many-threaded test process is what ThreadSanitizer cannot follow.
// A ClientRun belongs to the main thread.
#pragma once

#include <QStringList>
#include <string>

#include "support/event_loop_child.h"

namespace ketra::test {

class ClientRun {
 public:
  explicit ClientRun(const QStringList& args);

  // Waits (running the event loop) until the client has ended; false if it did not end within
  // the generous bound, or a signal ended it.
  bool Wait();
  // The exit code once Wait has seen the end (128 + signal if killed by one); -1 before.
  int ExitCode() const { return exitCode_; }
  std::string Out() const { return out_; }
  std::string Err() const { return err_; }

 private:
  EventLoopChild child_;  // killed and reaped with the ClientRun if still running
  int exitCode_ = -1;
  std::string out_;
  std::string err_;
};

// ketra-send with `args`, run to its end.
struct ClientResult {
  bool ended = false;
  int exitCode = -1;
  std::string out;
  std::string err;
};
ClientResult RunClient(const QStringList& args);

QString Handle(unsigned long hwnd);

}  // namespace ketra::test

// One run of the real ketra-send, started and waited for inside the main thread's event loop,
// so that the window this process serves keeps answering meanwhile.
//
// The client is started with posix_spawn (ChildProcess), not QProcess: QProcess forks, and a
// fork from this many-threaded test process is what ThreadSanitizer cannot follow. The wait
// watches the client's pidfd with a QSocketNotifier, so the loop sleeps until the client ends.
// A ClientRun belongs to the main thread.
#pragma once

#include <QSocketNotifier>
#include <QStringList>
#include <memory>
#include <string>

#include "support/child_process.h"

namespace ketra::test {

class ClientRun {
 public:
  explicit ClientRun(const QStringList& args);
  ~ClientRun();
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  // Waits (running the event loop) until the client has ended; false if it did not end within
  // the generous bound, or a signal ended it.
  bool Wait();
  // The exit code once Wait has seen the end (128 + signal if killed by one); -1 before.
  int ExitCode() const { return exitCode_; }
  std::string Out() const { return out_; }
  std::string Err() const { return err_; }

 private:
  bool Exited() const;         // the client has ended (not yet reaped)
  bool EndedBySignal() const;  // asks the kernel without reaping; only once Exited()

  std::unique_ptr<ChildProcess> child_;
  UniqueFd pidfd_;  // our own, for the notifier; ChildProcess keeps (and reaps with) its own
  std::unique_ptr<QSocketNotifier> exitNotifier_;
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

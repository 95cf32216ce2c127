// SIGINT and SIGTERM turned into an event of the main loop: the signal handler only writes a
// byte into a pipe (the one thing a handler may safely do), and a socket notifier on the pipe's
// other end runs the callback on the main thread. Main thread only; one instance at a time.
#pragma once

#include <functional>
#include <memory>

#include "sys/unique_fd.h"

class QSocketNotifier;

class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  ketra::sys::UniqueFd readEnd_;
  ketra::sys::UniqueFd writeEnd_;  // written by the signal handler
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onSignal_;
};

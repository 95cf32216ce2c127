// SIGINT and SIGTERM turned into an event of the main loop: the system layer's SignalPipe makes
// them a readable descriptor, and a socket notifier on it runs the callback on the main thread.
// Main thread only; one instance at a time.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ketra::sys {
class SignalPipe;
}

class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  std::unique_ptr<ketra::sys::SignalPipe> pipe_;  // outlives the notifier that watches it
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onSignal_;
};

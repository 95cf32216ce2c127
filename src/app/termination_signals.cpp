/*
 * Links a pipe, a notifier and the signal handlers, in that order, so a signal is caught only once
 * something watches the pipe. A failure at either system step throws std::system_error with the
 * errno value and the call's name.
 */
#include "termination_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <system_error>

#include "forms/guarded_call.h"
#include "sys/signal_pipe.h"

namespace {

[[noreturn]] void Throw(ketra::sys::Error error, const char* call) {
  throw std::system_error(error.code(), std::generic_category(), call);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)) {
  auto pipe = ketra::sys::SignalPipe::Create();
  if (!pipe) Throw(pipe.error(), "pipe2");
  pipe_ = std::move(*pipe);
  notifier_ = std::make_unique<QSocketNotifier>(pipe_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    // Emptied first: the notifier keeps firing for as long as the descriptor stays readable.
    pipe_->Drain();
    ketra::forms::GuardedCall(nullptr, [this] { onSignal_(); });
  });
  for (const int signal : {SIGINT, SIGTERM}) {
    if (auto caught = pipe_->Catch(signal); !caught) Throw(caught.error(), "sigaction");
  }
}

TerminationSignals::~TerminationSignals() = default;

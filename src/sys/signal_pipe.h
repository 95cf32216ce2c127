// Signals turned into a readable descriptor (the self-pipe): the handler only writes one byte
// into a non-blocking pipe, the one thing a handler may safely do, and an event loop watches
// the read end. Bytes left unread coalesce: a full pipe already holds a wake-up.
//
// One instance at a time per process (the handler reaches it through a global). Create, Catch
// and the destructor on the thread that owns the event loop; the handler runs on any thread.
#pragma once

#include <memory>
#include <vector>

#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::sys {

class SignalPipe {
 public:
  // The pipe (pipe2), with no signal caught yet.
  static Result<std::unique_ptr<SignalPipe>> Create();
  SignalPipe(UniqueFd readEnd, UniqueFd writeEnd);
  // Gives every caught signal back its default action, then closes the pipe.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // From now on `signal` writes into the pipe (sigaction, SA_RESTART).
  Result<void> Catch(int signal);

  // Readable once a caught signal has arrived since the last Drain.
  int fd() const { return readEnd_.get(); }
  // Empties the pipe: the wake-ups seen so far are consumed.
  void Drain();

 private:
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  std::vector<int> caught_;
};

}  // namespace ketra::sys

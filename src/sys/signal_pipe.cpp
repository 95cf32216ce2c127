#include "sys/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace ketra::sys {

namespace {

std::atomic<int> gWriteFd{-1};  // the live instance's write end, for the handler

extern "C" void OnCaughtSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up: losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(gWriteFd.load(), &byte, 1);
  errno = savedErrno;
}

}  // namespace

Result<std::unique_ptr<SignalPipe>> SignalPipe::Create() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return Error::FromErrno();
  return std::make_unique<SignalPipe>(UniqueFd(fds[0]), UniqueFd(fds[1]));
}

SignalPipe::SignalPipe(UniqueFd readEnd, UniqueFd writeEnd)
    : readEnd_(std::move(readEnd)), writeEnd_(std::move(writeEnd)) {
  gWriteFd.store(writeEnd_.get());
}

SignalPipe::~SignalPipe() {
  for (const int signal : caught_) std::signal(signal, SIG_DFL);
  gWriteFd.store(-1);
}

Result<void> SignalPipe::Catch(int signal) {
  struct sigaction action {};
  action.sa_handler = &OnCaughtSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  caught_.push_back(signal);  // first: once caught, the destructor must give it back
  if (::sigaction(signal, &action, nullptr) != 0) {
    const Error error = Error::FromErrno();
    caught_.pop_back();
    return error;
  }
  return {};
}

void SignalPipe::Drain() {
  char buffer[64];
  while (::read(readEnd_.get(), buffer, sizeof buffer) > 0) {
  }
}

}  // namespace ketra::sys

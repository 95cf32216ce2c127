#include "sys/background_thread.h"

#include <csignal>

namespace ketra::sys {

Result<pthread_t> StartBackgroundThread(ThreadRoutine routine, void* argument) {
  // The new thread inherits the mask in force when it is created.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t thread{};
  const int rc = pthread_create(&thread, nullptr, routine, argument);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) return Error(rc);
  return thread;
}

Result<void> JoinThread(pthread_t thread) {
  if (const int rc = pthread_join(thread, nullptr); rc != 0) return Error(rc);
  return {};
}

}  // namespace ketra::sys

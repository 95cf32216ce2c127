// A thread that runs a service beside the program's own threads (pthread): it blocks every
// signal, so that signal handling stays with the program, and it is started and joined without
// exceptions or allocation, as a library may need to as its threads end or it unloads.
#pragma once

#include <pthread.h>

#include "sys/result.h"

namespace ketra::sys {

using ThreadRoutine = void* (*)(void*);

// Runs `routine(argument)` on a new thread whose signal mask is full. The calling thread's
// mask is the same afterwards. The error pthread_create gave (EAGAIN: no more threads).
Result<pthread_t> StartBackgroundThread(ThreadRoutine routine, void* argument);

// Waits for the thread's end (pthread_join); the error if it could not be joined.
Result<void> JoinThread(pthread_t thread);

}  // namespace ketra::sys

// Thread rules that check themselves. A ThreadChecker remembers the thread that made it (or the
// one it is told); KETRA_ASSERT_ON_THREAD at an "owner thread only" entry point stops the
// program there, naming the function, when another thread calls it. The checks are compiled in
// debug and sanitizer builds (KETRA_THREAD_CHECKS) and cost nothing in a release build.
#pragma once

#include <cstdint>

#include "sys/system.h"

namespace ketra::sys {

class ThreadChecker {
 public:
  ThreadChecker() : owner_(CurrentThreadId()) {}
  explicit ThreadChecker(std::uint32_t owner) : owner_(owner) {}

  bool OnOwnerThread() const { return CurrentThreadId() == owner_; }
  std::uint32_t owner() const { return owner_; }

 private:
  std::uint32_t owner_;
};

// Reports the broken rule on standard error and aborts: a caller on the wrong thread is a bug
// that must not go on to corrupt state owned by another thread.
[[noreturn]] void ThreadRuleBroken(const char* function, std::uint32_t owner);

}  // namespace ketra::sys

#if defined(KETRA_THREAD_CHECKS) && KETRA_THREAD_CHECKS
#define KETRA_ASSERT_ON_THREAD(checker)                                              \
  do {                                                                               \
    if (!(checker).OnOwnerThread()) ::ketra::sys::ThreadRuleBroken(__func__, (checker).owner()); \
  } while (false)
#else
#define KETRA_ASSERT_ON_THREAD(checker) \
  do {                                  \
  } while (false)
#endif

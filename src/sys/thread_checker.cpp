/*
 * Prints the caller's and the owner's thread ids to stderr, which is unbuffered, so abort() loses
 * nothing.
 */
#include "sys/thread_checker.h"

#include <cstdio>
#include <cstdlib>

namespace ketra::sys {

void ThreadRuleBroken(const char* function, std::uint32_t owner) {
  std::fprintf(stderr, "%s called on thread %u; only its owner thread %u may call it\n", function,
               CurrentThreadId(), owner);
  std::abort();
}

}  // namespace ketra::sys

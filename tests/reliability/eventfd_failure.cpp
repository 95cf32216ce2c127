// Preloaded into a program under test (LD_PRELOAD): its Nth eventfd() fails with a chosen errno,
// as it would out of descriptors (EMFILE) or kernel memory (ENOMEM). KETRA_TEST_EVENTFD_FAILURE
// is "N ERRNO"; without it every call goes through.
#include <dlfcn.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> gCalls{0};

}  // namespace

extern "C" int eventfd(unsigned int initval, int flags) {
  using Real = int (*)(unsigned int, int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "eventfd"));
  const int call = ++gCalls;
  int failAt = 0, error = 0;
  if (const char* what = std::getenv("KETRA_TEST_EVENTFD_FAILURE");
      what != nullptr && std::sscanf(what, "%d %d", &failAt, &error) == 2 && call == failAt) {
    errno = error;
    return -1;
  }
  return real(initval, flags);
}

// Inside the system layer only: where a wrapper makes its system call. In a build with the
// fault-injection seam, an armed seam may answer in the call's place (-1 and an errno, as the
// kernel would) or shorten the transfer; otherwise, and in every other build, the call is made.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <type_traits>

#include "sys/fault_site.h"

namespace ketra::sys::fault {

#if KETRA_FAULT_INJECTION
extern std::atomic<bool> gArmed;
// 0: make the call; an errno: fail with it; -1 (kShortTransfer): shorten it.
int Decide(Site site);
#endif

// Makes `call` (a system call returning a negative value and errno on failure), or fails it.
template <class Call>
auto At(Site site, Call call) -> decltype(call()) {
#if KETRA_FAULT_INJECTION
  if (gArmed.load(std::memory_order_relaxed)) {
    if (const int e = Decide(site); e > 0) {
      errno = e;
      using Returned = decltype(call());
      if constexpr (std::is_pointer_v<Returned>) {
        return nullptr;
      } else {
        return static_cast<Returned>(-1);
      }
    }
  }
#else
  (void)site;
#endif
  return call();
}

// As At, for a call that moves `size` bytes: `call(n)` moves at most n.
template <class Call>
auto TransferAt(Site site, std::size_t size, Call call) -> decltype(call(size)) {
#if KETRA_FAULT_INJECTION
  if (gArmed.load(std::memory_order_relaxed)) {
    const int e = Decide(site);
    if (e > 0) {
      errno = e;
      return static_cast<decltype(call(size))>(-1);
    }
    if (e < 0 && size > 1) return call(size / 2);
  }
#else
  (void)site;
#endif
  return call(size);
}

}  // namespace ketra::sys::fault

// The allocation seam of the fault-injection programs: this program's operator new and malloc
// family are replaced so that, while armed, the Nth allocation fails (operator new throws
// std::bad_alloc, malloc returns NULL with ENOMEM). Allocations are counted only while armed,
// on every thread or on the arming thread alone. Linked into test programs only.
#pragma once

#include <cstdint>

namespace ketra::test::allocation {

// nth 0: count only. Any thread; not while another thread arms.
void Arm(std::uint64_t nth, bool callingThreadOnly);
void Disarm();
std::uint64_t Count();
bool Injected();

// While one lives, the calling thread's allocations are neither counted nor failed: for the
// test program's own bookkeeping, so that only the library's allocations fail.
class Paused {
 public:
  Paused();
  ~Paused();
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

}  // namespace ketra::test::allocation

/*
 * Replaces the program's malloc family and operator new and delete, so that one chosen allocation
 * can be made to fail. Each allocating entry point asks Fails() first and then either reports
 * failure in its own way or forwards to glibc. Arm() sets the shared atomics that Fails() reads,
 * while a per-thread depth lets Paused exempt its own thread. Releasing memory bypasses the check.
 */
#include "faults/allocation_seam.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// glibc's own allocator under its public names' other entry points: what the replacements
// forward to.
extern "C" {
// The replacements need these names because calling malloc from inside malloc would enter the
// replacement again.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace ketra::test::allocation {

namespace {

std::atomic<bool> gArmed{false};
std::atomic<std::uint64_t> gCount{0};
std::atomic<std::uint64_t> gNth{0};
std::atomic<bool> gInjected{false};
std::atomic<long> gThread{0};  // 0: every thread
// A depth and not a flag, so that nested Paused objects work: allocations count again only when
// the outermost one is gone.
thread_local int tPaused = 0;

long ThisThread() {
  thread_local const long id = ::syscall(SYS_gettid);
  return id;
}

// True if this allocation is to fail.
bool Fails() {
  if (!gArmed.load(std::memory_order_relaxed) || tPaused > 0) return false;
  const long thread = gThread.load(std::memory_order_relaxed);
  if (thread != 0 && thread != ThisThread()) return false;
  // fetch_add returns the old value, so the first allocation is number 1 and nth 0 matches none.
  // Each number goes to one thread only, so one allocation fails per arming: with nth 3 the third
  // fails, and the fourth goes through.
  const std::uint64_t nth = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
  if (nth != gNth.load(std::memory_order_relaxed)) return false;
  gInjected.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace

void Arm(std::uint64_t nth, bool callingThreadOnly) {
  // Switched off before the other fields change and on again after them, so that a new run starts
  // from zero with its own target.
  gArmed.store(false);
  gCount.store(0);
  gInjected.store(false);
  gNth.store(nth);
  gThread.store(callingThreadOnly ? ThisThread() : 0);
  gArmed.store(true);
}

// Leaves the count and the injected flag as they are, to be read after the run; the next Arm()
// clears them.
void Disarm() { gArmed.store(false); }
std::uint64_t Count() { return gCount.load(); }
bool Injected() { return gInjected.load(); }

Paused::Paused() { ++tPaused; }
Paused::~Paused() { --tPaused; }

}  // namespace ketra::test::allocation

using ketra::test::allocation::Fails;

extern "C" {

void* malloc(std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
  // Fails before glibc sees the block, so the old pointer stays valid and still belongs to the
  // caller, as realloc promises.
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

}  // extern "C"

namespace {

void* Allocate(std::size_t size) {
  if (Fails()) throw std::bad_alloc();
  // A successful new must return a non-null pointer even for zero bytes, hence at least one byte.
  // Going straight to glibc, not through malloc above, keeps one new from being counted twice.
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (Fails()) throw std::bad_alloc();
  if (void* p = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Asks Fails() itself instead of calling Allocate, whose exception would end the program in a
  // noexcept function.
  if (Fails()) return nullptr;
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (Fails()) return nullptr;
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
// Plain, array, sized and aligned forms can all end in the same call, since every block above
// comes from glibc's heap, memalign's included, and its free needs neither size nor alignment.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }

#include "sys/fork_child.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstddef>

namespace ketra::sys {

namespace {

// One bit per descriptor number below kTracked (the usual hard limit of open files); a
// descriptor above it is not replaced in a child. Lock-free, so that the child handler, which
// may only make async-signal-safe calls, reads it without a lock another thread may have held.
constexpr std::size_t kTracked = 1 << 20;
constexpr std::size_t kBitsPerWord = 64;
std::atomic<std::uint64_t> marked[kTracked / kBitsPerWord];
std::atomic<std::uint32_t> generation{0};

void InChild() noexcept {
  generation.fetch_add(1, std::memory_order_relaxed);
  const int placeholder = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (std::size_t word = 0; word < kTracked / kBitsPerWord; ++word) {
    std::uint64_t bits = marked[word].load(std::memory_order_relaxed);
    while (bits != 0) {
      const int bit = __builtin_ctzll(bits);
      bits &= bits - 1;
      const int fd = static_cast<int>(word * kBitsPerWord + static_cast<std::size_t>(bit));
      if (fd == placeholder) continue;
      // Without a placeholder (no descriptor left for it) the descriptor is still closed: the
      // parent's sockets must go; its stale owner may then close a number reused meanwhile.
      if (placeholder < 0 || ::dup3(placeholder, fd, O_CLOEXEC) < 0) ::close(fd);
    }
  }
  if (placeholder >= 0) ::close(placeholder);
}

void WatchForks() noexcept {
  static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, &InChild) == 0; }();
  (void)registered;
}

}  // namespace

void KeepFromForkChildren(int fd) noexcept {
  if (fd < 0 || static_cast<std::size_t>(fd) >= kTracked) return;
  WatchForks();
  const auto n = static_cast<std::size_t>(fd);
  marked[n / kBitsPerWord].fetch_or(std::uint64_t{1} << (n % kBitsPerWord), std::memory_order_relaxed);
}

void ForgetForkChildMark(int fd) noexcept {
  if (fd < 0 || static_cast<std::size_t>(fd) >= kTracked) return;
  const auto n = static_cast<std::size_t>(fd);
  marked[n / kBitsPerWord].fetch_and(~(std::uint64_t{1} << (n % kBitsPerWord)), std::memory_order_relaxed);
}

std::uint32_t ForkGeneration() noexcept {
  WatchForks();
  return generation.load(std::memory_order_relaxed);
}

Result<void> AddForkHandlers(ForkHandler prepare, ForkHandler parent, ForkHandler child) noexcept {
  WatchForks();  // child handlers run in the order they were added: this layer's comes first
  if (const int failed = ::pthread_atfork(prepare, parent, child); failed != 0) return Error(failed);
  return {};
}

}  // namespace ketra::sys

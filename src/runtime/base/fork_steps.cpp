#include "runtime/base/fork_steps.h"

#include <array>
#include <cstddef>
#include <mutex>

#include "runtime/base/no_destructor.h"
#include "sys/fork_child.h"

namespace ketra::rt {

namespace {

constexpr auto kSteps = static_cast<std::size_t>(ForkStep::kCount);

// Held from before the fork until after it in both processes, so that no step is added halfway
// through one.
struct Steps {
  std::mutex mu;
  std::array<ForkStepHandlers, kSteps> handlers{};  // guarded by mu
  std::array<bool, kSteps> added{};                  // guarded by mu
};

Steps& TheSteps() {
  static NoDestructor<Steps> steps;
  return *steps;
}

void Prepare() {
  Steps& s = TheSteps();
  s.mu.lock();
  for (std::size_t i = 0; i < kSteps; ++i) {
    if (s.added[i] && s.handlers[i].prepare != nullptr) s.handlers[i].prepare();
  }
}

void InParent() {
  Steps& s = TheSteps();
  for (std::size_t i = kSteps; i-- > 0;) {
    if (s.added[i] && s.handlers[i].parent != nullptr) s.handlers[i].parent();
  }
  s.mu.unlock();
}

// The child has one thread, this one, which took the lock in Prepare.
void InChild() {
  Steps& s = TheSteps();
  for (std::size_t i = kSteps; i-- > 0;) {
    if (s.added[i] && s.handlers[i].child != nullptr) s.handlers[i].child();
  }
  s.mu.unlock();
}

}  // namespace

void AddForkStep(ForkStep step, ForkStepHandlers handlers) {
  // Without the handlers (pthread_atfork refused them for want of memory) a forked child would
  // find the parent's state; the runtime works on in the parent, as it did before any fork.
  static const bool watching = static_cast<bool>(sys::AddForkHandlers(&Prepare, &InParent, &InChild));
  (void)watching;
  Steps& s = TheSteps();
  std::lock_guard lock(s.mu);
  const auto i = static_cast<std::size_t>(step);
  if (s.added[i]) return;
  s.handlers[i] = handlers;
  s.added[i] = true;
}

}  // namespace ketra::rt

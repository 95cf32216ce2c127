#include "runtime/thread/current_loop.h"

#include "runtime/base/fork_steps.h"
#include "runtime/base/thread_end_state.h"
#include "runtime/window/window_registry.h"
#include "runtime/thread/window_teardown.h"

namespace ketra::rt {

namespace {

// The calling thread's loop. The holder closes it when the thread ends. Owned by the thread,
// through ThreadEndState.
struct LoopHolder {
  std::unique_ptr<ThreadEventLoop> loop;
  ~LoopHolder() {
    if (loop) CloseThread(*loop);
  }
};
using CurrentLoopState = ThreadEndState<LoopHolder>;

}  // namespace

ThreadEventLoop* CurrentLoop(DWORD* error) {
  // In a child made by fork(), on its only thread: the loop copied from the parent's thread is
  // left behind (never closed: closing would withdraw the parent's windows); the next call makes
  // a new one.
  static const bool forkStepAdded = (AddForkStep(ForkStep::kCurrentLoop, {.child = &CurrentLoopState::ForgetInChild}), true);
  (void)forkStepAdded;
  LoopHolder* holder = CurrentLoopState::Get(error);
  if (holder == nullptr) return nullptr;
  if (!holder->loop) {
    auto loop = ThreadEventLoop::Create(error);
    if (!loop) return nullptr;
    holder->loop = std::move(loop);
    WindowRegistry::Instance().AddQueue(holder->loop->queue().threadId(), holder->loop->sharedQueue());
  }
  return holder->loop.get();
}

ThreadEventLoop* CurrentLoopIfAny() {
  LoopHolder* holder = CurrentLoopState::IfAny();
  return holder != nullptr ? holder->loop.get() : nullptr;
}

}  // namespace ketra::rt

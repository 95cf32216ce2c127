// fork() without exec (Python's multiprocessing does it): the child starts with none of the
// runtime's state of its parent (windows, queues, connections, the post service), while the
// parent goes on unaffected. The system layer points the inherited descriptors at /dev/null
// (sys/fork_child.h); the steps here hold the process-wide locks across the fork, so that the
// parent's state is whole while the fork copies it, and give the child new, empty state in place
// of the old, which is left as it is (never destroyed: it may hold locks of threads that are not
// there, and its descriptors are placeholders by now).
//
// Each piece of state adds its step when it is first made, whatever the order of first use; the
// steps still run in one fixed order, this enum's.
#pragma once

namespace ketra::rt {

// Before the fork the locks are taken in this order, the order the runtime's own threads take
// them in (the post service's thread takes the registry's lock under its own); after it, the
// parent lets go and the child renews in the reverse order.
enum class ForkStep {
  kPostService,
  kWindowRegistry,
  kHandleSpace,
  kRegisteredMessages,  // its lock is never held while another is taken
  kCurrentLoop,   // the forking thread's own loop (a thread-local)
  kChannelCache,  // the forking thread's idle channels (a thread-local)
  kCount,
};

struct ForkStepHandlers {
  void (*prepare)() = nullptr;  // takes the piece's locks; nullptr if it has none
  void (*parent)() = nullptr;   // lets them go
  void (*child)() = nullptr;    // the child's new state in place of the old
};

// Adds a piece's step; a step added already stays as it was. Any thread.
void AddForkStep(ForkStep step, ForkStepHandlers handlers);

// The step of a process-wide object T::Instance() with one lock: held across the fork, and a new
// object in the child (T::RenewInChild).
template <class T>
ForkStepHandlers LockAndRenew() {
  return {.prepare = [] { T::Instance().LockForFork(); },
          .parent = [] { T::Instance().UnlockAfterFork(); },
          .child = &T::RenewInChild};
}

}  // namespace ketra::rt

#include "runtime/fork_child.h"

#include <pthread.h>

#include "runtime/channel/channel_cache.h"
#include "runtime/thread/current_loop.h"
#include "runtime/transport/handle_space.h"
#include "runtime/post/post_service.h"
#include "runtime/window/window_registry.h"
#include "sys/fork_child.h"

namespace ketra::rt {

namespace {

// The order of taking: the post service's thread takes the registry's lock under its own.
void Prepare() {
  PostService::Instance().LockForFork();
  WindowRegistry::Instance().LockForFork();
  handles::LockForFork();
}

void InParent() {
  handles::UnlockAfterFork();
  WindowRegistry::Instance().UnlockAfterFork();
  PostService::Instance().UnlockAfterFork();
}

// The child has one thread, this one: its own thread-locals are the only ones left to clear.
void InChild() {
  handles::RenewInChild();
  WindowRegistry::RenewInChild();
  PostService::RenewInChild();
  ForgetCurrentLoopInChild();
  ForgetChannelsInChild();
}

}  // namespace

void WatchForks() {
  static const bool registered = [] {
    (void)sys::ForkGeneration();  // the system layer's child handler runs first
    return ::pthread_atfork(&Prepare, &InParent, &InChild) == 0;
  }();
  (void)registered;
}

}  // namespace ketra::rt

// This process's windows and message queues, found by handle and by thread id from any thread.
// Readers (every post and send) take a shared lock; creation and destruction take it exclusively.
#pragma once

#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "runtime/base/types.h"
#include "runtime/window/window.h"

namespace ketra::rt {

class WindowRegistry {
 public:
  static WindowRegistry& Instance();
  // Its fork step (base/fork_steps.h), added as the registry is made: the parent's lock is held
  // while the fork copies the maps; the child gets an empty registry.
  void LockForFork() { mu_.lock(); }
  void UnlockAfterFork() { mu_.unlock(); }
  static void RenewInChild();

  std::shared_ptr<Window> Find(HWND hwnd) const;
  void Add(const std::shared_ptr<Window>& window);
  void Remove(HWND hwnd);
  std::vector<std::shared_ptr<Window>> All() const;

  std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) const;
  void AddQueue(DWORD threadId, const std::shared_ptr<ThreadQueue>& queue);
  void RemoveQueue(DWORD threadId);

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows_;      // guarded by mu_
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues_;  // guarded by mu_
};

}  // namespace ketra::rt

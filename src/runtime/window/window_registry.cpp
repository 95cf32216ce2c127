/*
 * Two maps under one reader-writer lock: windows by handle, which the registry co-owns, and
 * message queues by thread id, which it only refers to weakly. Lookups return shared pointers, so
 * a result stays valid after the lock is released, even if another thread removes the entry
 * meanwhile.
 */
#include "runtime/window/window_registry.h"

#include <mutex>

#include "runtime/base/fork_steps.h"
#include "runtime/base/no_destructor.h"

namespace ketra::rt {

namespace {

NoDestructor<WindowRegistry>& Registry() {
  static NoDestructor<WindowRegistry> registry;
  // Being a static's initialiser, this runs once however many threads arrive together, and only
  // after the registry above exists.
  static const bool forkStepAdded = (AddForkStep(ForkStep::kWindowRegistry, LockAndRenew<WindowRegistry>()), true);
  (void)forkStepAdded;
  return registry;
}

}  // namespace

WindowRegistry& WindowRegistry::Instance() { return *Registry(); }

void WindowRegistry::RenewInChild() { Registry().RenewInChild(); }

std::shared_ptr<Window> WindowRegistry::Find(HWND hwnd) const {
  std::shared_lock lock(mu_);
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second;
}

void WindowRegistry::Add(const std::shared_ptr<Window>& window) {
  std::unique_lock lock(mu_);
  windows_[window->hwnd] = window;
}

void WindowRegistry::Remove(HWND hwnd) {
  std::unique_lock lock(mu_);
  windows_.erase(hwnd);
}

std::vector<std::shared_ptr<Window>> WindowRegistry::All() const {
  std::shared_lock lock(mu_);
  std::vector<std::shared_ptr<Window>> out;
  out.reserve(windows_.size());
  for (const auto& [h, w] : windows_) out.push_back(w);
  return out;
}

std::shared_ptr<ThreadQueue> WindowRegistry::FindQueue(DWORD threadId) const {
  std::shared_lock lock(mu_);
  auto it = queues_.find(threadId);
  // An entry can outlive its queue; lock() then gives null, just as for an unknown thread.
  return it == queues_.end() ? nullptr : it->second.lock();
}

void WindowRegistry::AddQueue(DWORD threadId, const std::shared_ptr<ThreadQueue>& queue) {
  std::unique_lock lock(mu_);
  queues_[threadId] = queue;
}

void WindowRegistry::RemoveQueue(DWORD threadId) {
  std::unique_lock lock(mu_);
  queues_.erase(threadId);
}

}  // namespace ketra::rt

// Windows made through the C API. The runtime's window procedure has no room for user data, so
// every such window gets the same procedure, Trampoline, which finds the caller's (proc,
// user_data) by handle. Procedures run only on the window's owner thread, so each thread keeps
// the bindings of its own windows, with no lock.
#include <cstdint>
#include <unordered_map>

#include "ketra/ketra.h"
#include "runtime/base/thread_end_state.h"
#include "runtime/window_messages.h"
#include "sdk/entry.h"
#include "sys/fork_child.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

namespace {

struct Binding {
  ketra_window_proc proc;
  void* userData;
};

// The bindings of the windows a thread created, owned by that thread. As the thread ends, the
// runtime destroys its windows (their last messages come through Trampoline, so need these
// bindings), and this holder and the runtime's queue are thread-locals destroyed in either order.
// Whichever goes first destroys the windows: the runtime's queue with its windows' procedures
// still bound, or this holder, which destroys its windows itself while it still binds them.
//
// A child made by fork() has a copy of the forking thread's bindings, for its parent's windows:
// they are dropped, never destroyed from the child.
//
// Owned by the thread, through ThreadEndState (so a thread's first window cannot abort the
// process for want of memory to register a thread_local's destructor).
struct BindingsHolder {
  std::unordered_map<rt::HWND, Binding> map;
  std::uint32_t forkGeneration = ketra::sys::ForkGeneration();

  void DropIfInherited() {
    if (forkGeneration == ketra::sys::ForkGeneration()) return;
    map.clear();
    forkGeneration = ketra::sys::ForkGeneration();
  }
  ~BindingsHolder() {
    DropIfInherited();
    // One at a time, by handle, allocating nothing (memory may have run out). Trampoline drops
    // each binding at WM_NCDESTROY; a window destroyed some other way is dropped here.
    while (!map.empty()) {
      const rt::HWND hwnd = map.begin()->first;
      rt::DestroyWindow(hwnd);
      map.erase(hwnd);
    }
  }
};

using ThreadBindings = rt::ThreadEndState<BindingsHolder>;

// The calling thread's bindings, made on first use; nullptr with *error set if they cannot be.
std::unordered_map<rt::HWND, Binding>* Bindings(rt::DWORD* error) {
  BindingsHolder* holder = ThreadBindings::Get(error);
  if (holder == nullptr) return nullptr;
  holder->DropIfInherited();
  return &holder->map;
}

rt::LRESULT Trampoline(rt::HWND hwnd, rt::UINT msg, rt::WPARAM wParam, rt::LPARAM lParam) {
  // A window of this thread was bound when it was made, so the bindings exist already.
  BindingsHolder* holder = ThreadBindings::IfAny();
  if (holder == nullptr) return 0;
  holder->DropIfInherited();
  auto& bindings = holder->map;
  const auto found = bindings.find(hwnd);
  if (found == bindings.end()) return 0;
  const Binding binding = found->second;
  // WM_NCDESTROY is a window's last message, however it came to be destroyed.
  if (msg == rt::WM_NCDESTROY) bindings.erase(found);
  try {
    return binding.proc(binding.userData, hwnd, msg, wParam, lParam);
  } catch (...) {
    return 0;  // a procedure written in C++ must not unwind through the runtime
  }
}

}  // namespace

KETRA_EXPORT int ketra_window_create(const char* class_name, const char* title, ketra_window_proc proc,
                                     void* user_data, uint32_t flags, uint32_t* hwnd) {
  return sdk::Guarded([&] {
    if (proc == nullptr || hwnd == nullptr || (flags & ~KETRA_WINDOW_MESSAGE_ONLY) != 0) {
      return KETRA_ERROR_INVALID_PARAMETER;
    }
    // Checked before anything is made: a bad name must not cost the thread a queue.
    const rt::names::WindowName name{class_name != nullptr ? class_name : "", title != nullptr ? title : ""};
    if (!rt::names::Acceptable(name.className) || !rt::names::Acceptable(name.title)) {
      return KETRA_ERROR_INVALID_PARAMETER;
    }
    *hwnd = 0;
    rt::DWORD error = rt::ERROR_SUCCESS;
    auto* found = Bindings(&error);
    if (found == nullptr) return sdk::Code(error);
    auto& bindings = *found;
    const rt::HWND created = (flags & KETRA_WINDOW_MESSAGE_ONLY) != 0 ? rt::CreateMessageOnlyWindow(Trampoline, name)
                                                                       : rt::CreateHiddenWindow(Trampoline, name);
    if (created == 0) return sdk::RuntimeError();
    try {
      bindings.emplace(created, Binding{proc, user_data});
    } catch (...) {
      rt::DestroyWindow(created);
      throw;
    }
    *hwnd = created;
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_window_destroy(uint32_t hwnd) {
  return sdk::Guarded([&] { return rt::DestroyWindow(hwnd) ? KETRA_OK : sdk::RuntimeError(); });
}

// Per-thread state that is cleaned up as its thread ends. A thread_local with a destructor makes
// glibc allocate an entry the first time a thread touches it, and glibc aborts the process when
// that allocation fails; library code must not. So the thread_local here is a plain pointer to
// state made on first use, and a pthread key's destructor deletes that state as the thread ends.
// Every failure, memory included, is an error number for the caller.
//
// The key is deleted when the library is unloaded or the process exits (a static destructor),
// so that no key's destructor points into unloaded code; the thread doing that cleans up its own
// state first, as a thread_local would have had it cleaned at exit.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <new>

#include "runtime/base/errors.h"
#include "runtime/base/no_destructor.h"

namespace ketra::rt {

template <class T>
class ThreadEndState {
 public:
  // The calling thread's state, made on first use; nullptr with *error set if it cannot be.
  static T* Get(DWORD* error) {
    if (current_ != nullptr) return current_;
    // A thread still running while the process exits (or the library unloads) gets no new state.
    if (unloaded_.load(std::memory_order_acquire)) return *error = ErrorFromSystem(sys::Error(ESHUTDOWN)), nullptr;
    Key& key = TheKey();
    if (!key.made) return *error = key.error, nullptr;
    std::unique_ptr<T> state(new (std::nothrow) T());
    if (!state) return *error = ERROR_NOT_ENOUGH_MEMORY, nullptr;
    if (const int failed = ::pthread_setspecific(key.key, state.get()); failed != 0) {
      *error = failed == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromSystem(sys::Error(failed));
      return nullptr;
    }
    current_ = state.release();  // owned by the key from here: Destroy deletes it
    return current_;
  }

  // The calling thread's state if it has one, never made here.
  static T* IfAny() noexcept { return current_; }

  // In a child made by fork(): the forking thread's state is forgotten, never destroyed (it
  // belongs to the parent; KeepInherited keeps it reachable).
  static void ForgetInChild() noexcept {
    if (current_ == nullptr) return;
    KeepInherited(current_);
    current_ = nullptr;
    // Clearing a value that is set allocates nothing.
    if (!unloaded_.load(std::memory_order_acquire) && TheKey().made) (void)::pthread_setspecific(TheKey().key, nullptr);
  }

 private:
  struct Key {
    pthread_key_t key{};
    bool made = false;
    DWORD error = ERROR_SUCCESS;

    Key() {
      const int failed = ::pthread_key_create(&key, &Destroy);
      made = failed == 0;
      if (!made) error = failed == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromSystem(sys::Error(failed));
    }
    ~Key() {
      if (!made) return;
      if (current_ != nullptr) {
        (void)::pthread_setspecific(key, nullptr);
        Destroy(current_);
      }
      unloaded_.store(true, std::memory_order_release);
      ::pthread_key_delete(key);
    }
  };

  static Key& TheKey() {
    static Key key;  // made once per process (per load of the library)
    return key;
  }

  // The state stays reachable through current_ while it is destroyed: its clean-up may reach
  // it again (a window's last messages find the thread's bindings and queue).
  static void Destroy(void* state) noexcept {
    std::unique_ptr<T> owned(static_cast<T*>(state));
    owned.reset();
    current_ = nullptr;
  }

  // Owned by the thread: a plain pointer, so touching it registers nothing with glibc.
  static inline thread_local T* current_ = nullptr;
  static inline std::atomic<bool> unloaded_{false};
};

}  // namespace ketra::rt

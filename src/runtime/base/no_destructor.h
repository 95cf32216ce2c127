// Process-wide state that worker threads may still touch while the process exits must outlive
// static destruction: this holder constructs its object in place and never destroys it. The
// helpers for a child made by fork() live here too, as they replace objects in place.
#pragma once

#include <cstring>
#include <new>
#include <utility>

namespace ketra::rt {

// Keeps the bytes of an object that a child made by fork() replaces without destroying it, so
// that what it owns stays reachable (it is kept for good, and leak checkers see it so).
template <class T>
void KeepInherited(const T& old) {
  alignas(T) static unsigned char kept[sizeof(T)];
  std::memcpy(kept, static_cast<const void*>(&old), sizeof(T));
}

template <class T>
class NoDestructor {
 public:
  template <class... Args>
  explicit NoDestructor(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  // In a child made by fork(): a new object in place of the old one, which is not destroyed (a
  // thread that is not there may have held its locks or been changing it).
  template <class... Args>
  void RenewInChild(Args&&... args) {
    KeepInherited(*std::launder(reinterpret_cast<T*>(storage_)));
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }

  T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  T* operator->() { return &**this; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace ketra::rt

// Process-wide state that worker threads may still touch while the process exits must outlive
// static destruction: this holder constructs its object in place and never destroys it.
#pragma once

#include <new>
#include <utility>

namespace ketra::rt {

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
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }

  T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  T* operator->() { return &**this; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace ketra::rt

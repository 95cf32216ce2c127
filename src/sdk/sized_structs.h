// The rule for the public structs that can grow (the top comment of <ketra/ketra.h>), in one
// place: a struct the caller hands in starts with its size; the library refuses one smaller than
// the struct's first published size, writes only what fits inside it and zeroes what lies beyond
// the fields it knows. An array's first element gives the stride of all. Used on the caller's
// thread, inside one call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ketra/ketra.h"

namespace ketra::sdk {

// The size each struct had when it was first published: smaller ones are refused. A field added
// later leaves these alone.
template <class T>
inline constexpr std::uint32_t kFirstSize = 0;
template <>
inline constexpr std::uint32_t kFirstSize<ketra_message> = 32;
template <>
inline constexpr std::uint32_t kFirstSize<ketra_monitor_record> = 104;

static_assert(sizeof(ketra_message) >= kFirstSize<ketra_message>);
static_assert(sizeof(ketra_monitor_record) >= kFirstSize<ketra_monitor_record>);

template <class T>
bool SizeAccepted(std::uint32_t size) {
  return size >= kFirstSize<T>;
}

// Copies `value` into the caller's struct at `to`, which is `size` bytes long: the fields that
// fit, zeroes after them, and `size` itself as the caller gave it.
template <class T>
void WriteSized(void* to, std::uint32_t size, T value) {
  value.size = size;
  auto* bytes = static_cast<unsigned char*>(to);
  const std::size_t known = std::min<std::size_t>(size, sizeof(T));
  std::memcpy(bytes, &value, known);
  if (size > known) std::memset(bytes + known, 0, size - known);
}

// A caller's array of T whose first element's size is the stride of every element.
template <class T>
class CallerArray {
 public:
  CallerArray(T* first, std::size_t count)
      : bytes_(reinterpret_cast<unsigned char*>(first)), count_(count),
        stride_(count > 0 ? first->size : static_cast<std::uint32_t>(sizeof(T))) {}

  // False when the stride is smaller than the struct's first size (and the array not empty).
  bool Accepted() const { return count_ == 0 || SizeAccepted<T>(stride_); }
  std::size_t size() const { return count_; }
  void Put(std::size_t i, const T& value) { WriteSized(bytes_ + i * stride_, stride_, value); }

 private:
  unsigned char* bytes_;
  std::size_t count_;
  std::uint32_t stride_;
};

}  // namespace ketra::sdk

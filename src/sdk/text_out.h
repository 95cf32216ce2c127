// Text handed out to C the one way the API does it: at most `capacity` bytes written, always
// NUL-terminated when capacity > 0; the caller learns the full length separately.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace ketra::sdk {

inline void CopyOut(std::string_view text, char* to, std::size_t capacity) {
  if (capacity == 0) return;
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

}  // namespace ketra::sdk

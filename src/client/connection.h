// A libketra connection owned by a std::unique_ptr.
#pragma once

#include <ketra/ketra.h>

#include <cstdint>
#include <memory>

namespace ketra::client {

struct ConnectionCloser {
  void operator()(ketra_connection* connection) const { ketra_connection_close(connection); }
};
using Connection = std::unique_ptr<ketra_connection, ConnectionCloser>;

// Null with the error number in `*error` if the window cannot be reached within `timeoutMs`
// (KETRA_INFINITE: the library's default bound).
inline Connection OpenConnection(std::uint32_t hwnd, std::uint32_t timeoutMs, std::uint32_t* error) {
  ketra_connection* opened = nullptr;
  *error = static_cast<std::uint32_t>(ketra_connection_open(hwnd, timeoutMs, &opened));
  return Connection(opened);
}

}  // namespace ketra::client

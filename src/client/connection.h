// A libketra connection owned by a std::unique_ptr, and the one call ketra-send makes most:
// a post whose acknowledgement is awaited at once.
#pragma once

#include <ketra/ketra.h>

#include <cstdint>
#include <memory>

namespace ketra::client {

struct ConnectionCloser {
  void operator()(ketra_connection* connection) const { ketra_connection_close(connection); }
};
using Connection = std::unique_ptr<ketra_connection, ConnectionCloser>;

// Null with the error number in `*error` if the window cannot be reached.
inline Connection OpenConnection(std::uint32_t hwnd, std::uint32_t* error) {
  ketra_connection* opened = nullptr;
  *error = static_cast<std::uint32_t>(ketra_connection_open(hwnd, &opened));
  return Connection(opened);
}

// Posts and waits at most `timeoutMs` for the owner to take or refuse it: 0 when queued,
// else the error number of the refusal or of the failure.
inline std::uint32_t PostAndWait(ketra_connection* connection, std::uint32_t msg, std::uint32_t wParam,
                                 std::int32_t lParam, std::uint32_t timeoutMs) {
  int error = ketra_connection_post(connection, msg, wParam, lParam);
  int status = KETRA_OK;
  if (error == KETRA_OK) error = ketra_connection_read_ack(connection, timeoutMs, &status);
  return static_cast<std::uint32_t>(error != KETRA_OK ? error : status);
}

}  // namespace ketra::client

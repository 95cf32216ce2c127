// ketra_connection: one window's channel, handed to C as an opaque pointer.
#include <memory>

#include "ketra/ketra.h"
#include "runtime/channel/channel.h"
#include "sdk/entry.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

// Owned by the thread that opened it, as its channel is.
struct ketra_connection {
  std::unique_ptr<rt::Channel> channel;
};

KETRA_EXPORT int ketra_connection_open(uint32_t hwnd, uint32_t timeout_ms, ketra_connection** connection) {
  return sdk::Guarded([&] {
    if (connection == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    *connection = nullptr;
    // The handle stays in a unique_ptr until its channel exists, so a failed open or a throw frees
    // it and leaves *connection null. A handle given out therefore has a channel, which the
    // functions below use unchecked.
    auto opened = std::make_unique<ketra_connection>();
    rt::DWORD error = rt::ERROR_SUCCESS;
    // An infinite timeout becomes KETRA_CONNECT_TIMEOUT_MS, so opening is not asked to wait
    // without end; any other value, 0 included, passes unchanged.
    const std::uint32_t bound = timeout_ms == KETRA_INFINITE ? KETRA_CONNECT_TIMEOUT_MS : timeout_ms;
    opened->channel = rt::Channel::Open(hwnd, bound, &error);
    if (!opened->channel) return sdk::Code(error);
    *connection = opened.release();  // the caller owns it until ketra_connection_close
    return KETRA_OK;
  });
}

KETRA_EXPORT void ketra_connection_close(ketra_connection* connection) {
  // Deletes the handle and its channel on return; null does nothing.
  const std::unique_ptr<ketra_connection> owned(connection);
}

KETRA_EXPORT int ketra_connection_send(ketra_connection* connection, uint32_t msg, uint64_t wparam,
                                       int64_t lparam, uint32_t timeout_ms, int64_t* result) {
  return sdk::Guarded([&] {
    if (connection == nullptr || result == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    *result = 0;
    rt::DWORD error = rt::ERROR_SUCCESS;
    // Unlike in opening, KETRA_INFINITE goes through as it is.
    if (!connection->channel->Send(msg, wparam, lparam, timeout_ms, result, &error)) return sdk::Code(error);
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_connection_post(ketra_connection* connection, uint32_t msg, uint64_t wparam,
                                       int64_t lparam) {
  return sdk::Guarded([&] {
    if (connection == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    rt::DWORD error = rt::ERROR_SUCCESS;
    // Success leaves the owner's answer still to be collected with ketra_connection_read_ack.
    if (!connection->channel->PostNoWait(msg, wparam, lparam, &error)) return sdk::Code(error);
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_connection_read_ack(ketra_connection* connection, uint32_t timeout_ms, int* status) {
  return sdk::Guarded([&] {
    // With no post outstanding no acknowledgement is due, so the call is refused instead of
    // waiting.
    if (connection == nullptr || status == nullptr || connection->channel->UnacknowledgedPosts() == 0) {
      return KETRA_ERROR_INVALID_PARAMETER;
    }
    rt::DWORD error = rt::ERROR_SUCCESS;
    rt::DWORD ack = rt::ERROR_SUCCESS;
    // Two outcomes: error says why no acknowledgement was read and is returned, leaving *status
    // alone; ack is the post's own. An ack of 1816 gives KETRA_OK with *status 1816.
    if (!connection->channel->ReadPostAck(timeout_ms, &ack, &error)) return sdk::Code(error);
    *status = sdk::Code(ack);
    return KETRA_OK;
  });
}

KETRA_EXPORT size_t ketra_connection_unacknowledged(const ketra_connection* connection) {
  return connection == nullptr ? 0 : connection->channel->UnacknowledgedPosts();
}

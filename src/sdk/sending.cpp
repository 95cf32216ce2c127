// Sending, posting, broadcasting and listing: the calls any thread makes to other windows.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ketra/ketra.h"
#include "runtime/post/post_bound.h"
#include "runtime/window_list.h"
#include "runtime/broadcast.h"
#include "runtime/callback_send.h"
#include "runtime/transport/runtime_directory.h"
#include "runtime/window_messages.h"
#include "sdk/entry.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

namespace {

// Listing and broadcasting report a bad runtime folder as an error rather than as no windows.
bool RuntimeFolderUsable() { return rt::CheckRuntimeDirectory(nullptr, nullptr); }

}  // namespace

KETRA_EXPORT int ketra_send_message_ex(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                                       uint32_t timeout_ms, uint32_t flags, int64_t* result) {
  return sdk::Guarded([&] {
    if (result == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    *result = 0;
    // The runtime takes the flags before the timeout, the C call the timeout before the flags.
    // Both are 32-bit numbers here, so swapping them would still compile. The result was zeroed
    // above, so a send that fails without writing one leaves 0.
    if (!rt::SendMessageTimeout(hwnd, msg, wparam, lparam, flags, timeout_ms, result)) {
      return sdk::RuntimeError();
    }
    return KETRA_OK;
  });
}

// A data message's procedure reads the runtime's COPYDATA as a ketra_copydata.
static_assert(sizeof(ketra_copydata) == sizeof(rt::COPYDATA));
// Equal sizes alone would not catch two fields of the same width changing places, so each offset
// is compared as well.
static_assert(offsetof(ketra_copydata, tag) == offsetof(rt::COPYDATA, tag));
static_assert(offsetof(ketra_copydata, data_size) == offsetof(rt::COPYDATA, dataSize));
static_assert(offsetof(ketra_copydata, data) == offsetof(rt::COPYDATA, data));

KETRA_EXPORT int ketra_send_data(uint32_t hwnd, uint64_t from_hwnd, uint64_t tag, const void* data, size_t data_size,
                                 uint32_t timeout_ms, uint32_t flags, int64_t* result) {
  return sdk::Guarded([&] {
    if (result == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    *result = 0;
    // As in ketra_send_message_ex, flags come before the timeout here. A null data pointer is not
    // refused at this level: it goes on to SendData together with data_size.
    if (!rt::SendData(hwnd, from_hwnd, tag, data, data_size, flags, timeout_ms, result)) return sdk::RuntimeError();
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_send_message_cancellable(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                                                uint32_t timeout_ms, int cancel_fd, int64_t* result) {
  return sdk::Guarded([&] {
    if (result == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    *result = 0;
    // The flags are fixed to KETRA_SMTO_NORMAL because this call has no parameter for them.
    // cancel_fd is the trailing argument that ketra_send_message_ex leaves at its default.
    if (!rt::SendMessageTimeout(hwnd, msg, wparam, lparam, KETRA_SMTO_NORMAL, timeout_ms, result, cancel_fd)) {
      return sdk::RuntimeError();
    }
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_send_message_timeout(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                                            uint32_t timeout_ms, int64_t* result) {
  // No Guarded is needed around this: ketra_send_message_ex has its own, and also does the null
  // check and the zeroing of result.
  return ketra_send_message_ex(hwnd, msg, wparam, lparam, timeout_ms, KETRA_SMTO_NORMAL, result);
}

KETRA_EXPORT int ketra_send_message(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                                    int64_t* result) {
  return ketra_send_message_ex(hwnd, msg, wparam, lparam, KETRA_INFINITE, KETRA_SMTO_NORMAL, result);
}

KETRA_EXPORT int ketra_send_notify_message(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  return sdk::Guarded([&] {
    // There is no result parameter, so KETRA_OK says only that the runtime accepted the message,
    // not what the window's procedure returned.
    return rt::SendNotifyMessage(hwnd, msg, wparam, lparam) ? KETRA_OK : sdk::RuntimeError();
  });
}

KETRA_EXPORT int ketra_send_message_callback(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                                             ketra_send_callback callback, void* user_data) {
  return sdk::Guarded([&] {
    if (callback == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    // The callback and user_data are captured by value, so the function object holds no reference
    // to this call's frame and can outlive it. Only the pointer is copied: what user_data points
    // to must stay valid until the callback has run. The wrapper also puts user_data first, as the
    // C callback expects.
    const auto call = [callback, user_data](rt::HWND to, rt::UINT number, rt::LRESULT result) {
      callback(user_data, to, number, result);
    };
    return rt::SendMessageCallback(hwnd, msg, wparam, lparam, call) ? KETRA_OK : sdk::RuntimeError();
  });
}

KETRA_EXPORT int ketra_post_message_timeout(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                                            uint32_t timeout_ms) {
  return sdk::Guarded([&] {
    return rt::PostMessageTimeout(hwnd, msg, wparam, lparam, timeout_ms) ? KETRA_OK : sdk::RuntimeError();
  });
}

KETRA_EXPORT int ketra_post_message(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  // A post without a timeout of its own is still bounded, by KETRA_POST_TIMEOUT_MS.
  return ketra_post_message_timeout(hwnd, msg, wparam, lparam, KETRA_POST_TIMEOUT_MS);
}

KETRA_EXPORT int ketra_broadcast(uint32_t msg, uint64_t wparam, int64_t lparam, uint32_t timeout_ms,
                                 uint32_t flags, ketra_broadcast_callback callback, void* user_data,
                                 size_t* count) {
  // Every window has its message before the first callback runs, so a callback that calls into
  // the library (or is slow) holds up no window; the last error is set again after the callbacks,
  // whose own calls must not become this call's.
  std::vector<rt::BroadcastOutcome> outcomes;
  const int found = sdk::Guarded([&] {
    if (count != nullptr) *count = 0;
    // Any bit other than KETRA_BROADCAST_POST is refused before a message goes out. *count is
    // already 0 by then, so it reads 0 on this and each later error return.
    if ((flags & ~KETRA_BROADCAST_POST) != 0) return KETRA_ERROR_INVALID_PARAMETER;
    if (!RuntimeFolderUsable()) return KETRA_ERROR_RUNTIME_UNAVAILABLE;
    rt::DWORD error = rt::ERROR_SUCCESS;
    outcomes = rt::BroadcastMessage(msg, wparam, lparam, (flags & KETRA_BROADCAST_POST) != 0, timeout_ms,
                                    rt::SMTO_NORMAL, &error);
    // This error is for the broadcast as a whole. A single window's failure stays in its own
    // outcome and does not change the return value, so a caller who needs it must pass a callback.
    if (error != rt::ERROR_SUCCESS) return sdk::Code(error);
    // Windows whose delivery failed are counted too, since their outcomes are in the same list.
    if (count != nullptr) *count = outcomes.size();
    return KETRA_OK;
  });
  // Without a callback the count is the whole answer. The callbacks below run outside Guarded, on
  // the outcomes vector declared before it.
  if (found != KETRA_OK || callback == nullptr) return found;
  for (const rt::BroadcastOutcome& o : outcomes) {
    ketra_broadcast_result outcome{};
    // The struct is rebuilt on the stack in each round, so a callback must copy what it wants to
    // keep.
    outcome.size = sizeof outcome;
    outcome.hwnd = o.hwnd;
    outcome.error = o.ok ? KETRA_OK : sdk::Code(o.error);
    // A failed window reports 0, which a procedure can also return: error has to be read first.
    outcome.result = o.ok ? o.result : 0;
    callback(user_data, &outcome);
  }
  return sdk::Finish(KETRA_OK);
}

namespace {

// The size of ketra_window_info as libketra 2.0 first published it.
constexpr std::size_t kWindowInfoFirstSize = sizeof(ketra_window_info);

// Copies `text` into a fixed field, cut to fit, NUL-padded.
template <std::size_t N>
void Fill(char (&field)[N], const std::string& text) {
  // N - 1 keeps at least one byte for the NUL. In a field of 8, a 10-byte text is cut to 7 bytes
  // and one zero, and a 3-byte text is followed by five zeroes. The cut counts bytes, so it can
  // fall inside a multi-byte character.
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, N - length);
}

}  // namespace

KETRA_EXPORT int ketra_list_windows(ketra_window_info* windows, size_t capacity, size_t* count) {
  return sdk::Guarded([&] {
    if (count == nullptr || (windows == nullptr && capacity > 0)) return KETRA_ERROR_INVALID_PARAMETER;
    *count = 0;
    // The caller's elements are windows[0].size bytes apart (its header's size of the struct).
    const std::size_t stride = capacity > 0 ? windows[0].size : 0;
    // The caller must set windows[0].size before the call. A stride below the struct's size would
    // make neighbouring elements overlap as they are filled. With capacity 0 the array is not read
    // and the stride is not used.
    if (capacity > 0 && stride < kWindowInfoFirstSize) return KETRA_ERROR_INVALID_PARAMETER;
    if (!RuntimeFolderUsable()) return KETRA_ERROR_RUNTIME_UNAVAILABLE;
    std::vector<rt::WindowInfo> found;
    if (rt::DWORD error = rt::ERROR_SUCCESS; !rt::ListWindows(&found, &error)) return sdk::Code(error);
    // With capacity 4 and 6 windows found, four elements are filled and *count becomes 6, so a
    // caller can see that the array was too small and call again with more room.
    const std::size_t n = std::min(capacity, found.size());
    for (std::size_t i = 0; i < n; ++i) {
      // The step is counted in bytes, not with windows[i]: if the caller's struct is 16 bytes
      // larger than the library's, windows[1] would land 16 bytes short of the caller's second
      // element.
      auto* w = reinterpret_cast<ketra_window_info*>(reinterpret_cast<unsigned char*>(windows) + i * stride);
      // This overwrites the caller's size, windows[0].size included, which is why the stride was
      // read before the loop.
      w->size = static_cast<uint32_t>(kWindowInfoFirstSize);
      w->hwnd = found[i].hwnd;
      w->pid = found[i].processId;
      Fill(w->program, found[i].program);
      Fill(w->class_name, found[i].className);
      Fill(w->title, found[i].title);
    }
    *count = found.size();
    return KETRA_OK;
  });
}

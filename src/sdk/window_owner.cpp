// Who owns a window: its process and thread, for any live window of the user.
#include "ketra/ketra.h"
#include "runtime/window_owner.h"
#include "sdk/entry.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

KETRA_EXPORT int ketra_window_owner(uint32_t hwnd, uint32_t* pid, uint32_t* thread_id) {
  return sdk::Guarded([&] {
    if (pid != nullptr) *pid = 0;
    if (thread_id != nullptr) *thread_id = 0;
    rt::WindowOwner owner;
    if (rt::DWORD error = rt::ERROR_SUCCESS; !rt::GetWindowOwner(hwnd, &owner, &error)) return sdk::Code(error);
    if (pid != nullptr) *pid = owner.processId;
    if (thread_id != nullptr) *thread_id = owner.threadId;
    return KETRA_OK;
  });
}

// Timers: the C face of the runtime's SetTimer / KillTimer (runtime/timers.h).
#include "ketra/ketra.h"
#include "runtime/timers.h"
#include "sdk/entry.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

KETRA_EXPORT int ketra_set_timer(uint32_t hwnd, uint64_t id, uint32_t ms, ketra_timer_proc callback,
                                 void* user_data, uint64_t* timer_id) {
  return sdk::Guarded([&] {
    if (timer_id == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    // The C callback has the runtime's own shape: it is handed on as it is.
    const rt::TimerCallback runs{.withContext = callback, .context = callback != nullptr ? user_data : nullptr};
    rt::UINT_PTR chosen = 0;
    const rt::DWORD error = rt::SetTimerOutcome(hwnd, id, ms, runs, &chosen);
    if (error == rt::ERROR_SUCCESS) *timer_id = chosen;
    return sdk::Code(error);
  });
}

KETRA_EXPORT int ketra_kill_timer(uint32_t hwnd, uint64_t id) {
  return sdk::Guarded([&] { return sdk::Code(rt::KillTimerOutcome(hwnd, id)); });
}

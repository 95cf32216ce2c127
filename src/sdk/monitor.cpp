// ketra_monitor: a watched window (WindowMonitor), handed to C as an opaque pointer.
#include <memory>

#include "ketra/ketra.h"
#include "runtime/base/clock.h"
#include "runtime/transport/handle_space.h"
#include "sdk/entry.h"
#include "sdk/sized_structs.h"
#include "sdk/text_out.h"
#include "sdk/window_monitor.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

// Used by one thread at a time, as its WindowMonitor is.
struct ketra_monitor {
  std::unique_ptr<sdk::WindowMonitor> watch;
};

KETRA_EXPORT int ketra_monitor_open(uint32_t hwnd, uint32_t timeout_ms, ketra_monitor** monitor) {
  return sdk::Guarded([&] {
    if (monitor == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    *monitor = nullptr;
    // Stops before connecting when this process has no usable runtime folder, with *monitor
    // already null.
    if (rt::handles::Folder(nullptr) == nullptr) return KETRA_ERROR_RUNTIME_UNAVAILABLE;
    auto opened = std::make_unique<ketra_monitor>();
    rt::DWORD error = rt::ERROR_SUCCESS;
    // Only KETRA_INFINITE is replaced, by KETRA_MONITOR_TIMEOUT_MS; a timeout of 0 stays 0.
    const std::uint32_t bound = timeout_ms == KETRA_INFINITE ? KETRA_MONITOR_TIMEOUT_MS : timeout_ms;
    opened->watch = sdk::WindowMonitor::Open(hwnd, bound, &error);
    // The half-built handle is freed here, so a handle the caller gets has a watch, and the
    // functions below test only the handle for null.
    if (!opened->watch) return sdk::Code(error);
    *monitor = opened.release();  // the caller owns it until ketra_monitor_close
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_monitor_fd(const ketra_monitor* monitor) {
  // A null monitor gives -1, which poll() skips as a descriptor.
  return monitor == nullptr ? -1 : monitor->watch->fd();
}

KETRA_EXPORT int ketra_monitor_attached(const ketra_monitor* monitor) {
  return monitor != nullptr && monitor->watch->attached() ? 1 : 0;
}

KETRA_EXPORT uint32_t ketra_monitor_wait_ms(const ketra_monitor* monitor) {
  // Without a monitor nothing is due, hence no bound on the caller's wait.
  return monitor == nullptr ? KETRA_INFINITE : monitor->watch->WaitMs();
}

KETRA_EXPORT int ketra_monitor_read(ketra_monitor* monitor, uint32_t timeout_ms, ketra_monitor_record* records,
                                    size_t capacity, size_t* count) {
  return sdk::Guarded([&] {
    if (monitor == nullptr || count == nullptr || (records == nullptr && capacity > 0)) {
      return KETRA_ERROR_INVALID_PARAMETER;
    }
    *count = 0;
    // The array is checked before anything is read from the watch, so a refusal loses no record
    // and leaves *count 0.
    const sdk::CallerArray<ketra_monitor_record> out(records, capacity);
    if (!out.Accepted()) return KETRA_ERROR_INVALID_PARAMETER;
    // The duration becomes a deadline once, before Read starts; Read is given both the array and
    // *count to fill.
    return sdk::Code(monitor->watch->Read(rt::DeadlineIn(timeout_ms), out, count));
  });
}

KETRA_EXPORT int ketra_monitor_problem(const ketra_monitor* monitor, char* words, size_t capacity, size_t* length) {
  return sdk::Guarded([&] {
    if (monitor == nullptr || length == nullptr || (words == nullptr && capacity > 0)) {
      return KETRA_ERROR_INVALID_PARAMETER;
    }
    // *length is the full size whatever the capacity: with words null and capacity 0 a caller
    // still learns how long the text is.
    const std::string& problem = monitor->watch->problem();
    *length = problem.size();
    sdk::CopyOut(problem, words, capacity);
    return KETRA_OK;
  });
}

KETRA_EXPORT void ketra_monitor_close(ketra_monitor* monitor) { const std::unique_ptr<ketra_monitor> owned(monitor); }

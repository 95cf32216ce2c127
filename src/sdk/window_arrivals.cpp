// ketra_window_arrivals: the windows of the user as they appear. A window's creation adds names
// to the runtime folder, so a watch on the folder wakes the caller; what appeared is then the
// difference between two listings of the folder's windows, which also covers a watch whose events
// overflowed, and a handle that went and was taken again.
#include <sys/inotify.h>

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

#include "ketra/ketra.h"
#include "runtime/transport/handle_space.h"
#include "sdk/entry.h"
#include "sys/system.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;
namespace sys = ketra::sys;

// Used by one thread at a time.
struct ketra_window_arrivals {
  sys::UniqueFd folderChanges;       // inotify on the runtime folder
  bool listed = false;               // the first listing is made
  std::vector<rt::HWND> known;       // the last listing, in order
  std::deque<rt::HWND> handedLater;  // appeared, not handed out yet
};

namespace {

// Empties the watch; whether anything happened since the last look.
bool TakeChanges(ketra_window_arrivals& a, rt::DWORD* error) {
  alignas(inotify_event) std::array<std::uint8_t, 4096> events{};
  bool changed = false;
  for (;;) {
    const auto n = sys::Read(a.folderChanges.get(), events);
    if (n && *n > 0) {
      changed = true;
      continue;
    }
    if (n || n.error().code() == EAGAIN || n.error().code() == EWOULDBLOCK) return changed;
    *error = rt::ErrorFromSystem(n.error());
    return false;
  }
}

// Lists the folder again and queues the windows that were not in the last listing.
bool ListAgain(ketra_window_arrivals& a, rt::DWORD* error) {
  rt::handles::WaitForCreations();  // a name that appeared is listening once no creation is under way
  std::vector<rt::HWND> now;
  if (!rt::handles::Names(&now, error, /*messageOnlyToo=*/true)) return false;
  std::vector<rt::HWND> appeared;
  std::set_difference(now.begin(), now.end(), a.known.begin(), a.known.end(), std::back_inserter(appeared));
  a.handedLater.insert(a.handedLater.end(), appeared.begin(), appeared.end());
  a.known = std::move(now);
  a.listed = true;
  return true;
}

}  // namespace

KETRA_EXPORT int ketra_window_arrivals_open(ketra_window_arrivals** arrivals) {
  return sdk::Guarded([&] {
    if (arrivals == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    *arrivals = nullptr;
    const std::string* folder = rt::handles::Folder(nullptr);
    if (folder == nullptr) return KETRA_ERROR_RUNTIME_UNAVAILABLE;
    auto opened = std::make_unique<ketra_window_arrivals>();
    // Watched before the first listing, so that no window appears unseen in between.
    auto changes = sys::WatchDirectory(*folder, IN_CREATE | IN_MOVED_TO);
    if (!changes) return sdk::Code(rt::ErrorFromSystem(changes.error()));
    opened->folderChanges = std::move(*changes);
    *arrivals = opened.release();  // the caller owns it until ketra_window_arrivals_close
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_window_arrivals_fd(const ketra_window_arrivals* arrivals) {
  return arrivals == nullptr ? -1 : arrivals->folderChanges.get();
}

KETRA_EXPORT int ketra_window_arrivals_read(ketra_window_arrivals* arrivals, uint32_t* hwnds, size_t capacity,
                                            size_t* count) {
  return sdk::Guarded([&] {
    if (arrivals == nullptr || count == nullptr || (hwnds == nullptr && capacity > 0)) {
      return KETRA_ERROR_INVALID_PARAMETER;
    }
    *count = 0;
    ketra_window_arrivals& a = *arrivals;
    rt::DWORD error = rt::ERROR_SUCCESS;
    const bool changed = TakeChanges(a, &error);
    if (error != rt::ERROR_SUCCESS) return sdk::Code(error);
    if ((changed || !a.listed) && !ListAgain(a, &error)) return sdk::Code(error);
    const std::size_t n = std::min(capacity, a.handedLater.size());
    std::copy_n(a.handedLater.begin(), n, hwnds);
    a.handedLater.erase(a.handedLater.begin(), a.handedLater.begin() + static_cast<std::ptrdiff_t>(n));
    *count = n;
    return KETRA_OK;
  });
}

KETRA_EXPORT void ketra_window_arrivals_close(ketra_window_arrivals* arrivals) {
  const std::unique_ptr<ketra_window_arrivals> owned(arrivals);
}

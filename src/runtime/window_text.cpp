/*
 * Sets, reads and searches window names, which are kept twice: in the Window object under its
 * titleMu, and in a file per window in the runtime folder. SetWindowText updates both, the file
 * first. Windows of this process are answered from memory, the others from the file together with
 * a liveness check, because a file by itself does not show that its window still lives.
 */
#include "runtime/window_text.h"

#include <vector>

#include "runtime/base/errors.h"
#include "runtime/single_window.h"
#include "runtime/transport/handle_space.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"
#include "runtime/window_messages.h"
#include "sys/system.h"

namespace ketra::rt {

namespace {

// Returns a copy made under the lock, since SetWindowText may replace the title from another
// thread at any moment.
names::WindowName NameOf(Window& w) {
  std::lock_guard lock(w.titleMu);
  return {w.className, w.title, w.ownerThreadId};
}

// The name of a window of another process, if it lives: names::Read's answer, or an empty name
// for a file not to be trusted. Gone when the window is not live.
handles::Liveness ForeignName(const std::string& folder, HWND hwnd, names::WindowName* name, DWORD* error) {
  pid_t pid = 0;
  const handles::Liveness live = handles::CheckLive(hwnd, &pid, error);
  if (live != handles::Liveness::Live) return live;
  *name = names::Read(folder, hwnd).value_or(names::WindowName{});
  return live;
}

bool Matches(const names::WindowName& name, std::optional<std::string_view> className,
             std::optional<std::string_view> title) {
  return (!className || names::SameName(name.className, *className)) && (!title || names::SameName(name.title, *title));
}

}  // namespace

bool SetWindowText(HWND hwnd, std::string_view title) {
  if (!names::Acceptable(title)) return Fail(ERROR_INVALID_PARAMETER);
  auto w = FindLiveWindow(hwnd);
  // Nothing was found in this process, so IsWindow decides which error fits: a live handle must
  // belong to another process.
  if (!w) return Fail(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
  const std::string* folder = handles::Folder(nullptr);
  if (folder == nullptr) return Fail(ERROR_RUNTIME_UNAVAILABLE);
  // Held over both the file write and the assignment below; otherwise two concurrent calls could
  // leave one title in the file and the other in memory.
  std::lock_guard lock(w->titleMu);
  if (auto written = names::Write(*folder, hwnd, {w->className, std::string(title), w->ownerThreadId}); !written) {
    return Fail(ErrorFromSystem(written.error()));
  }
  // Destroyed meanwhile: its names are withdrawn, and this file must not outlive them.
  if (!w->alive.load(std::memory_order_acquire)) {
    (void)sys::Unlink(names::NamePath(*folder, hwnd).c_str());
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  }
  // Assigned last, so a failed write leaves the old title in memory.
  w->title = title;
  return true;
}

bool GetWindowName(HWND hwnd, names::WindowName* name, DWORD* error) {
  if (auto w = FindLiveWindow(hwnd)) {
    *name = NameOf(*w);
    return true;
  }
  const std::string* folder = handles::Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return false;
  }
  if (hwnd == 0 || hwnd == HWND_BROADCAST || hwnd == HWND_THREAD_MESSAGES) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  switch (ForeignName(*folder, hwnd, name, error)) {
    case handles::Liveness::Live: return true;
    case handles::Liveness::Gone: *error = ERROR_INVALID_WINDOW_HANDLE; return false;
    case handles::Liveness::Failed: return false;
  }
  return false;
}

HWND FindWindow(std::optional<std::string_view> className, std::optional<std::string_view> title, HWND after,
                DWORD* error) {
  const std::string* folder = handles::Folder(nullptr);
  if (folder == nullptr) {
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return 0;
  }
  std::vector<HWND> candidates;
  if (!handles::Names(&candidates, error, /*messageOnlyToo=*/true)) return 0;
  for (const HWND hwnd : candidates) {
    // Strictly greater, so a caller can pass the last result to go on: with handles 5, 9 and 12
    // and `after` 9, only 12 is looked at.
    if (hwnd <= after) continue;
    if (auto w = WindowRegistry::Instance().Find(hwnd)) {
      if (w->alive.load(std::memory_order_acquire) && Matches(NameOf(*w), className, title)) return hwnd;
      continue;
    }
    // The file first: most windows do not match, and those need no connection.
    const names::WindowName named = names::Read(*folder, hwnd).value_or(names::WindowName{});
    if (!Matches(named, className, title)) continue;
    // The title may have changed or the window died since the first read, so the name is read
    // again after the liveness check and must match once more.
    names::WindowName now;
    switch (ForeignName(*folder, hwnd, &now, error)) {
      case handles::Liveness::Live:
        if (Matches(now, className, title)) return hwnd;
        break;
      case handles::Liveness::Gone: break;
      // Stops the search instead of skipping the window, as a later match might then not be the
      // first one. ForeignName has passed on the error.
      case handles::Liveness::Failed: return 0;
    }
  }
  *error = ERROR_INVALID_WINDOW_HANDLE;
  return 0;
}

}  // namespace ketra::rt

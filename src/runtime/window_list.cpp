/*
 * Builds the listing by walking the handles published for the user. A handle found in this
 * process's registry is answered from memory; for others the owner is probed and the name file
 * read. Each window that passes is appended in the order the handles came.
 */
#include "runtime/window_list.h"

#include "runtime/base/caller_ids.h"
#include "runtime/base/errors.h"
#include "runtime/transport/handle_space.h"
#include "runtime/base/process_name.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"

namespace ketra::rt {

namespace {

std::string ProgramName(DWORD pid) {
  std::string name = ProcessName(pid);
  return name.empty() ? "?" : name;
}

}  // namespace

bool ListWindows(std::vector<WindowInfo>* out, DWORD* error) {
  out->clear();
  std::vector<HWND> names;
  if (!handles::Names(&names, error)) return false;
  for (HWND hwnd : names) {
    WindowInfo info;
    info.hwnd = hwnd;
    if (auto w = WindowRegistry::Instance().Find(hwnd)) {
      // DestroyWindow clears this flag before its last messages run, so a window being torn down
      // may still be registered.
      if (!w->alive.load(std::memory_order_acquire)) continue;
      info.processId = GetCurrentProcessId();
      info.className = w->className;
      std::lock_guard lock(w->titleMu);
      info.title = w->title;
    } else {
      pid_t pid = 0;
      // Also removes the name of a window whose process was killed.
      switch (handles::CheckLive(hwnd, &pid, error)) {
        case handles::Liveness::Live: break;
        case handles::Liveness::Gone: continue;
        // Entries gathered so far stay in `out`, so a caller must not take them for a full list.
        case handles::Liveness::Failed: return false;
      }
      info.processId = static_cast<DWORD>(pid);
      if (const std::string* folder = handles::Folder(nullptr)) {
        // An unreadable name file only leaves both texts empty; the window is still listed.
        if (auto name = names::Read(*folder, hwnd)) {
          info.className = std::move(name->className);
          info.title = std::move(name->title);
        }
      }
    }
    info.program = info.processId != 0 ? ProgramName(info.processId) : "?";
    out->push_back(std::move(info));
  }
  return true;
}

}  // namespace ketra::rt

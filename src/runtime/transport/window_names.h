// A window's class name and title, where every process of the user can read them without asking
// the window's owner thread: the file `<handle>.name` in the runtime folder, beside the window's
// sockets. Only the owning process writes it (at creation and on SetWindowText), always whole:
// it writes `<handle>.name.new` and renames it over the old one, so a reader sees one name or the
// other, never half of each. A reader trusts nothing in it: the read is bounded and the content
// checked (see Read).
//
// The file: "ketra-name 2", NUL, the class name, NUL, the title, NUL, the owner thread's id in
// decimal, NUL. A file of version 1 (no thread id) is still read. docs/protocol.md says so too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/types.h"
#include "sys/result.h"

namespace ketra::rt::names {

// The longest class name or title, in bytes (KETRA_WINDOW_NAME_MAX).
inline constexpr std::size_t kNameMax = KETRA_WINDOW_NAME_MAX;

struct WindowName {
  std::string className;
  std::string title;
  DWORD ownerThread = 0;  // the thread that owns the window; 0 when a version 1 file does not say
};

// Whether `text` may be a class name or a title: at most kNameMax bytes of valid UTF-8, no NUL.
bool Acceptable(std::string_view text);

// Class names and titles are compared with ASCII letters folded to one case; every other byte,
// UTF-8 beyond ASCII included, must match exactly.
bool SameName(std::string_view a, std::string_view b);

std::string NamePath(const std::string& folder, HWND hwnd);
std::string NewNamePath(const std::string& folder, HWND hwnd);

// Writes the window's name file whole (see above). The owning process only, which serialises its
// own writes. Both parts must be Acceptable.
sys::Result<void> Write(const std::string& folder, HWND hwnd, const WindowName& name);

// The window's name as its file gives it; nullopt when there is no such file or it is not to be
// trusted (not a regular file of this user, larger than any this library writes, malformed, not
// UTF-8). A FIFO or a socket put in its place never blocks the reader.
std::optional<WindowName> Read(const std::string& folder, HWND hwnd);

}  // namespace ketra::rt::names

// Window names: finding a window by class name and title, and reading and setting its title.
#include <optional>
#include <string>
#include <string_view>

#include "ketra/ketra.h"
#include "runtime/window_text.h"
#include "sdk/entry.h"
#include "sdk/text_out.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

namespace {

// Keeps null apart from an empty string: null gives nullopt, "" a view of length 0. The view
// borrows the caller's text and copies nothing.
std::optional<std::string_view> AnyIfNull(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string_view(text);
}

}  // namespace

KETRA_EXPORT int ketra_find_window(const char* class_name, const char* title, uint32_t after, uint32_t* hwnd) {
  return sdk::Guarded([&] {
    if (hwnd == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    *hwnd = 0;
    rt::DWORD error = rt::ERROR_SUCCESS;
    const rt::HWND found = rt::FindWindow(AnyIfNull(class_name), AnyIfNull(title), after, &error);
    // *hwnd was zeroed beforehand, so a failed search leaves 0 there, not a stale handle.
    if (found == 0) return sdk::Code(error);
    *hwnd = found;
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_set_window_text(uint32_t hwnd, const char* title) {
  return sdk::Guarded([&] {
    return rt::SetWindowText(hwnd, title != nullptr ? title : "") ? KETRA_OK : sdk::RuntimeError();
  });
}

KETRA_EXPORT int ketra_get_window_text(uint32_t hwnd, char* title, size_t capacity, size_t* length) {
  return sdk::Guarded([&] {
    // A null title passes only with capacity 0, so a caller can ask for the length alone.
    if (length == nullptr || (title == nullptr && capacity > 0)) return KETRA_ERROR_INVALID_PARAMETER;
    *length = 0;
    sdk::CopyOut("", title, capacity);
    rt::names::WindowName name;
    if (rt::DWORD error = rt::ERROR_SUCCESS; !rt::GetWindowName(hwnd, &name, &error)) return sdk::Code(error);
    // *length gets the whole title's size whatever the capacity: a 10-byte title with capacity 4
    // still reports 10.
    sdk::CopyOut(name.title, title, capacity);
    *length = name.title.size();
    return KETRA_OK;
  });
}

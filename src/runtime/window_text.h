// Window names: the class name and title every window has (window_names.h keeps them where any
// process of the user reads them), and the search for a window by them.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/base/types.h"
#include "runtime/transport/window_names.h"

namespace ketra::rt {

// Gives the window a new title. Any thread of the owning process: ERROR_ACCESS_DENIED for a live
// window of another process, ERROR_INVALID_WINDOW_HANDLE for none, ERROR_INVALID_PARAMETER for a
// title that is not names::Acceptable. Never waits for the owner thread. Failures set GetLastError.
bool SetWindowText(HWND hwnd, std::string_view title);

// The class name and title of any live window of the user, without asking its owner thread.
// False with the error: ERROR_INVALID_WINDOW_HANDLE for no live window, or why this process
// cannot tell. A window whose name file is not to be trusted has an empty class and title.
bool GetWindowName(HWND hwnd, names::WindowName* name, DWORD* error);

// The first live window of the user, message-only ones included, in handle order after `after`
// (0: from the start), whose class name and title match those given (nullopt: any; compared as
// names::SameName). 0 with ERROR_INVALID_WINDOW_HANDLE in `*error` when none matches, or with why
// this process cannot look. Waits for no window.
HWND FindWindow(std::optional<std::string_view> className, std::optional<std::string_view> title, HWND after,
                DWORD* error);

}  // namespace ketra::rt

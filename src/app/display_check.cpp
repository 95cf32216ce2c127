#include "display_check.h"

#include <cstdlib>
#include <string_view>

namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// One platform's name, without its ":options"; empty stands for Qt's default.
bool HasDisplay(std::string_view name, bool displayGiven) {
  const bool x11 = displayGiven || IsSet("DISPLAY");
  const bool wayland = IsSet("WAYLAND_DISPLAY") || IsSet("WAYLAND_SOCKET");
  if (name.empty()) return x11 || wayland;
  if (name == "xcb") return x11;
  if (name.starts_with("wayland")) return wayland;
  return true;  // a platform that shows nothing on a desktop, or brings its own screen
}

}  // namespace

std::optional<std::string> MissingDisplay(const std::string& platform, bool displayGiven) {
  std::string_view platforms = platform;
  if (platforms.empty()) {
    const char* fromEnvironment = std::getenv("QT_QPA_PLATFORM");
    if (fromEnvironment != nullptr) platforms = fromEnvironment;
  }
  // Qt tries the names in turn: one with a display is enough.
  for (;;) {
    const std::size_t end = platforms.find(';');
    const std::string_view entry = platforms.substr(0, end);
    if (HasDisplay(entry.substr(0, entry.find(':')), displayGiven)) return std::nullopt;
    if (end == std::string_view::npos) break;
    platforms.remove_prefix(end + 1);
  }
  return "ketra-server: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are "
         "unset); run 'ketra-server --headless' to work without one";
}

// A window chosen by its class name and title (--find CLASS, --title TITLE) instead of its
// handle: the part both programs share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ketra::cli {

// Each name left out (nullopt) matches any window.
struct WindowByName {
  std::optional<std::string> className;
  std::optional<std::string> title;

  bool given() const { return className.has_value() || title.has_value(); }
};

// Words for a name no window can have (longer than libketra takes), or nullopt.
std::optional<std::string> WindowNameProblem(const WindowByName& name);

// The first window, in handle order, with those names; else `problem` says in words what was
// looked for and where, and `noWindow` tells "no window matches" from a failure to look.
struct FoundWindow {
  std::uint32_t hwnd = 0;
  std::string problem;
  bool noWindow = false;
};
FoundWindow FindWindowByName(const WindowByName& name);

}  // namespace ketra::cli

/*
 * Sorts the arguments in one pass, matching each name against three tables. A match is dropped
 * together with its value, apart from what the caller must know about the display; whatever
 * matches no table is kept in order.
 */
#include "qt_options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Followed by their value as the next argument.
constexpr std::array<std::string_view, 15> kWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",      "-qwindowgeometry",
    "-geometry", "-qwindowtitle",       "-title",         "-qwindowicon", "-icon",
    "-session",  "-display",            "-name",          "-style",       "-stylesheet"};
// Joined to their value by '='.
constexpr std::array<std::string_view, 3> kWithJoinedValue{"-style", "-stylesheet",
                                                           "-qmljsdebugger"};
constexpr std::array<std::string_view, 6> kFlags{"-reverse", "-widgetcount", "-sync",
                                                 "-nograb",  "-dograb",      "-testability"};

bool Among(std::string_view name, const auto& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

SplitCommandLine SplitQtOptions(int argc, const char* const* argv) {
  SplitCommandLine split;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view name = arg;
    if (name.starts_with("--")) name.remove_prefix(1);
    const std::size_t equals = name.find('=');
    if (Among(name, kWithValue)) {
      // Skips the value too, so "-style fusion" uses up two arguments and "-style=fusion" one. As
      // the last argument, "-platform" yields an empty value, the same as none given.
      const std::string_view value = i + 1 < argc ? argv[++i] : "";
      if (name == "-platform") split.platform = value;
      if (name == "-display") split.displayGiven = true;
    } else if (Among(name, kFlags) ||
               (equals != std::string_view::npos && Among(name.substr(0, equals), kWithJoinedValue))) {
      // Qt's alone
    } else {
      // Keeps the original spelling, both dashes included. "-platform=offscreen" also lands here,
      // since "-platform" is not in the joined table.
      split.ours.emplace_back(arg);
    }
  }
  return split;
}

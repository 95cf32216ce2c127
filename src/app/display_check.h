// Whether Qt will find a display to show the window on, asked before the application is made:
// without one Qt's platform plugin ends the process with a core dump and words for developers.
#pragma once

#include <optional>
#include <string>

// `platform` is the -platform option's value, empty if none was given; Qt then takes
// QT_QPA_PLATFORM, else its default (X11, or Wayland in a Wayland session). Each may list
// fallbacks separated by ';'. Returns the one line to tell the user when none of them has a
// display, else nullopt. A platform that needs none (offscreen, minimal, vnc, eglfs, ...)
// always passes, and so does a -display option (`displayGiven`).
std::optional<std::string> MissingDisplay(const std::string& platform, bool displayGiven);

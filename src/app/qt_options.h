// Qt's own command-line options (QGuiApplication's, QApplication's and the X11 platform's, e.g.
// "-platform offscreen", "-style=fusion", "-reverse"), told apart from the server's own so
// that the server's parser can refuse what neither knows. Qt reads "--name" as "-name" too.
// Qt itself still gets the whole command line and takes its options from there.
#pragma once

#include <string>
#include <vector>

struct SplitCommandLine {
  std::vector<std::string> ours;  // in order, without the program's name
  std::string platform;           // the value of -platform, empty if none was given
  bool displayGiven = false;      // -display names the X display
};

SplitCommandLine SplitQtOptions(int argc, const char* const* argv);

/*
 * Starts the window's process and talks to it in lines of text, one reply read for each request.
 * The constructor first tries to get a display from Xvfb, then starts the window with the matching
 * environment and reads its handle line. Requests share one pipe of replies, so each must be read
 * before the next is sent. The destructor stops the window before the display it draws on.
 */
#include "hosts/shown_server.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace ketra::bench {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// "handle H PLATFORM": H.
rt::HWND HandleFrom(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  unsigned long long hwnd = 0;
  if (!(in >> word >> hwnd) || word != "handle" || hwnd == 0) {
    throw std::runtime_error("ketra-bench-shown said no handle: " + line);
  }
  return static_cast<rt::HWND>(hwnd);
}

}  // namespace

ShownServer::ShownServer() {
  test::Environment env = {{"QT_QPA_PLATFORM", "offscreen"}};
  display_ = "Qt's offscreen platform (no X server could run)";
  try {
    // -displayfd: Xvfb picks a free display itself and writes its number once it accepts clients.
    xvfb_ = std::make_unique<EventLoopChild>(
        kXvfb, std::vector<std::string>{"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    const std::string number = xvfb_->ReadLine();
    // Digits only: a reply of 99 becomes DISPLAY :99, while an empty or other line leads to the
    // offscreen fallback.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
      throw std::runtime_error("Xvfb said no display number: " + number);
    }
    env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":" + number}};
    display_ = "a private Xvfb";
  } catch (const std::exception& e) {
    std::cerr << "ketra-bench: no X server for the shown window (" << e.what()
              << "); it is shown on Qt's offscreen platform\n";
    // A null xvfb_ tells the destructor that there is no display server to stop.
    xvfb_.reset();
  }
  window_ = std::make_unique<EventLoopChild>(KETRA_BENCH_SHOWN, std::vector<std::string>{}, env);
  hwnd_ = HandleFrom(window_->ReadLine());
}

ShownServer::~ShownServer() {
  try {
    window_->WriteLine("quit");
    window_->WaitForEnd();
  } catch (const std::exception& e) {
    std::cerr << "ketra-bench: the shown window did not end cleanly: " << e.what() << '\n';
  }
  if (xvfb_) {
    // Asked, not killed: Xvfb then removes its lock file and socket.
    xvfb_->Terminate();
    try {
      xvfb_->WaitForEnd();
    } catch (const std::exception&) {
      // its exit status on SIGTERM says nothing of interest
    }
  }
}

ShownStats ShownServer::Stats() {
  window_->WriteLine("stats");
  return ReadStats();
}

// The window compares the painted text with this count exactly, so a count skipped between two
// paints is not answered by a later, higher one.
ShownStats ShownServer::WaitPainted(std::int64_t count) {
  window_->WriteLine("painted " + std::to_string(count));
  return ReadStats();
}

ShownStats ShownServer::ReadStats() {
  const std::string line = window_->ReadLine();
  std::istringstream in(line);
  std::string word;
  ShownStats stats;
  // Before the first paint the window sends "-" for the text, which keeps all five fields present
  // for this parse.
  if (!(in >> word >> stats.count1 >> stats.changedNs >> stats.paints >> stats.painted >> stats.paintedNs) || word != "stats") {
    throw std::runtime_error("not a stats line from ketra-bench-shown: " + line);
  }
  return stats;
}

}  // namespace ketra::bench

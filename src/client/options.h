// What one run of ketra-send is asked to do, read from its command line.
//
// The command line names one action: a message (sent, or posted with --post) to one window, a
// series of them (--count), a message to every window (--broadcast), or the list of windows
// (--list). ParseCommandLine checks every value and every combination before anything is
// touched, so that a bad command line always ends with exit code 2 and words, never half done.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/session.h"
#include "runtime/types.h"

namespace ketra::client {

enum class Action { One, Count, Broadcast, List };

struct Options {
  Action action = Action::One;
  rt::HWND hwnd = 0;  // One and Count only
  rt::UINT msg = 0x0800;
  rt::WPARAM wParam = 1;
  rt::LPARAM lParam = 0;
  bool post = false;
  std::uint64_t count = 1;           // Count only
  rt::UINT timeoutMs = rt::INFINITE;  // per window; INFINITE waits for ever
};

// The outcome of reading the command line: either options to run, or an exit code with the
// text to print (help on stdout with code 0, an error on stderr with code 2).
struct CommandLine {
  bool run = false;
  Options options;
  int exitCode = 0;
  std::string out;
  std::string err;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace ketra::client

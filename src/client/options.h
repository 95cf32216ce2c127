// What one run of ketra-send is asked to do, read from its command line.
//
// The command line names one action: a message (sent, or posted with --post) to one window, a
// series of them (--count), a message to every window (--broadcast), or the list of windows
// (--list). ParseCommandLine checks every value and every combination before anything is
// touched, so that a bad command line always ends with exit code 2 and words, never half done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <ketra/ketra.h>

#include "cli/command_line.h"

namespace ketra::client {

enum class Action { One, Count, Broadcast, List };

struct Options {
  Action action = Action::One;
  std::uint32_t hwnd = 0;  // One and Count only
  // --find CLASS / --title TITLE: the window is the first with this class and title (nullopt:
  // any), found by Run in place of a handle.
  std::optional<std::string> findClass;
  std::optional<std::string> findTitle;
  std::uint32_t msg = 0x0800;
  std::string messageName;  // --registered: msg is the number registered for it, found by Run
  std::uint64_t wParam = 1;
  std::int64_t lParam = 0;
  bool post = false;
  std::uint64_t count = 1;           // Count only
  std::uint32_t timeoutMs = KETRA_INFINITE;  // per window; KETRA_INFINITE waits for ever (a post: its default bound)
  // --data FILE (- for standard input) and --tag: a data message (One only), read when it runs.
  bool data = false;
  std::string dataPath;
  std::uint64_t tag = 0;
};

// How long one window's message is waited for at most: --timeout, or for a post without it the
// library's default bound; KETRA_INFINITE for a send without it.
inline std::uint32_t WaitBoundMs(const Options& o) {
  return o.post && o.timeoutMs == KETRA_INFINITE ? KETRA_POST_TIMEOUT_MS : o.timeoutMs;
}

// The outcome of reading the command line: either options to run, or an exit code with the
// text to print (help on stdout with code 0, an error on stderr with code 2).
using CommandLine = cli::CommandLine<Options>;

CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace ketra::client

// ketra-monitor's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/window_name.h"

namespace ketra::monitor {

struct Options {
  std::uint32_t hwnd = 0;  // 0 with `all`, or until the window chosen by name is found
  cli::WindowByName byName;  // --find / --title, in place of a handle
  bool all = false;
  bool json = false;
  std::vector<std::uint32_t> messages;  // shown only these numbers, if any
  std::vector<std::uint32_t> pids;      // shown only from these senders, if any
  std::optional<std::uint64_t> count;   // stop after this many shown
};

// What to do: run with `options`, or print `out` / `err` and exit with `exitCode`.
using CommandLine = cli::CommandLine<Options>;

CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace ketra::monitor

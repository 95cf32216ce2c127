// ketra-monitor's one thread: waits on the watched windows' connections, on the runtime folder
// (--all: windows that appear later) and on SIGINT / SIGTERM, and prints what arrives.
#pragma once

#include "monitor/options.h"

namespace ketra::monitor {

// Runs until --count is reached, a signal ends it, or (for one handle) the window is gone.
// Returns the exit code; problems are said on stderr.
int Run(const Options& options);

}  // namespace ketra::monitor

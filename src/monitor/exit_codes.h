// The exit codes of ketra-monitor; --help lists them.
#pragma once

namespace ketra::monitor {

enum ExitCode : int {
  kExitOk = 0,
  kExitBadArguments = 2,
  kExitNoWindow = 3,
  kExitTooManyMonitors = 4,
  kExitNoAnswer = 5,  // the window's owner did not answer the WATCH in time
  kExitFailure = 6,
};

}  // namespace ketra::monitor

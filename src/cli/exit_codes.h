// The exit codes of ketra-send and ketra-monitor: one table, so that a number means the same in
// both and a script that runs both branches on one set. Each program's --help lists the codes it
// can end with.
#pragma once

namespace ketra::cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitBadArguments = 2,
  kExitNoWindow = 3,         // no window has the handle (ketra-send --broadcast: no window at all)
  kExitQueueFull = 4,        // the window's message queue is full (ketra-send)
  kExitNoAnswer = 5,         // the window or its owner did not answer in time
  kExitFailure = 6,          // anything else, said in words
  kExitTooManyMonitors = 7,  // the window already has as many monitors as it takes (ketra-monitor)
};

}  // namespace ketra::cli

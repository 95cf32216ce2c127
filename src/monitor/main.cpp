// ketra-monitor: shows the messages that reach a window. See `ketra-monitor --help`.
#include <unistd.h>

#include <cstdio>

#include "monitor/monitor_loop.h"
#include "monitor/options.h"

int main(int argc, char** argv) {
  const auto command = ketra::monitor::ParseCommandLine(argc, argv);
  if (!command.run) {
    std::fputs(command.out.c_str(), stdout);
    std::fputs(command.err.c_str(), stderr);
    return command.exitCode;
  }
  // Into a pipe or a file, lines leave in one write per batch of records (the loop flushes after
  // each), not one per 4 KiB: every write wakes the reader of a pipe, on the same CPUs as the
  // window being watched. A terminal keeps its line at a time.
  static char lines[1 << 16];
  if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, lines, _IOFBF, sizeof lines);
  return ketra::monitor::Run(command.options);
}

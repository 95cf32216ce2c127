// ketra-monitor: shows the messages that reach a window. See `ketra-monitor --help`.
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
  return ketra::monitor::Run(command.options);
}

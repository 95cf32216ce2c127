// ketra-send: sends or posts window messages to another program's window by its handle.
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "client/options.h"
#include "client/run.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed reader must give an error, not kill us
  const ketra::client::CommandLine line = ketra::client::ParseCommandLine(argc, argv);
  std::cout << line.out << std::flush;
  std::cerr << line.err << std::flush;
  if (!line.run) return line.exitCode;
  return ketra::client::Run(line.options, {std::cout, std::cerr, isatty(STDOUT_FILENO) == 1,
                                           isatty(STDERR_FILENO) == 1});
}

// A program the driver starts (a client, a server, a host, Xvfb) on the tests' ChildProcess,
// waited on inside the main thread's event loop, so that the windows this process serves keep
// answering while it waits. Its stdout is read whenever the loop runs; its stderr is ours, so
// that its complaints reach the user. It inherits the environment, and so the private runtime
// folder, with `environment` on top. A child still running when its object goes away is killed.
//
// Threads: main thread only.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <QSocketNotifier>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace ketra::bench {

class EventLoopChild {
 public:
  // Throws std::runtime_error if the program cannot start.
  EventLoopChild(const std::string& program, const std::vector<std::string>& args,
                 const test::Environment& environment = {});
  EventLoopChild(const EventLoopChild&) = delete;
  EventLoopChild& operator=(const EventLoopChild&) = delete;

  pid_t pid() const { return process_.pid(); }

  // The next line of standard output; throws if the program ends first or says nothing within
  // the generous bound.
  std::string ReadLine();
  // The same, but nothing if no line has come within `bound`.
  std::optional<std::string> ReadLineWithin(std::chrono::milliseconds bound);
  // Throws if the program no longer reads its stdin.
  void WriteLine(const std::string& line);
  // SIGTERM; WaitForEnd then collects the end.
  void Terminate() { process_.Signal(SIGTERM); }
  // Waits for the end; throws unless the exit code is 0. Returns the lines not read yet.
  std::vector<std::string> WaitForEnd();

 private:
  std::string Name() const;
  // A whole line already read, without waiting; stops watching stdout once it has ended.
  std::optional<std::string> TakeLine();
  bool Exited();  // reaps the child if it has ended

  std::string program_;
  test::ChildProcess process_;
  std::optional<int> exitCode_;
  // Declared after process_, so that they go before the descriptors they watch are closed.
  std::unique_ptr<QSocketNotifier> output_;  // stdout has data or has ended
  std::unique_ptr<QSocketNotifier> ended_;   // the pidfd: the child has ended
};

}  // namespace ketra::bench

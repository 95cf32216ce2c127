// A program started on ChildProcess and waited on inside the main thread's Qt event loop, so that
// whatever this process serves there (the windows' count updates, the benchmark's hand-overs)
// goes on while it waits. Its stdout (and a captured stderr) is read whenever the loop runs, so
// a chatty child never blocks on a full pipe; its end is seen through its pidfd. Every wait is
// bounded. It inherits the environment, with `environment` on top. A child still running when
// its object goes away is killed and reaped. In ketra_test_event_loop.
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
#include "support/generous_bound.h"

namespace ketra::test {

class EventLoopChild {
 public:
  // Throws std::runtime_error if the program cannot start. Its stderr is ours unless captured.
  EventLoopChild(const std::string& program, const std::vector<std::string>& args,
                 const Environment& environment = {}, ChildStderr stderrTo = ChildStderr::kShared);
  EventLoopChild(const EventLoopChild&) = delete;
  EventLoopChild& operator=(const EventLoopChild&) = delete;

  pid_t pid() const { return process_.pid(); }

  // The next line of standard output; throws if the program ends first or says nothing within
  // the bound.
  std::string ReadLine(std::chrono::milliseconds bound = kGenerous);
  // The same, but nothing if no line has come within `bound`.
  std::optional<std::string> ReadLineWithin(std::chrono::milliseconds bound);
  // Throws if the program no longer reads its stdin.
  void WriteLine(const std::string& line);
  void CloseStdin() { process_.CloseStdin(); }
  // SIGTERM; WaitForEnd or WaitForExit then collects the end.
  void Terminate() { process_.Signal(SIGTERM); }

  // Runs the loop until the program has ended: its exit code (128 + signal if a signal ended
  // it), or nothing if it is still running at the bound. What it wrote is then in Rest and err.
  std::optional<int> WaitForExit(std::chrono::milliseconds bound = kGenerous);
  bool EndedBySignal() const { return process_.EndedBySignal(); }
  // Waits for the end; throws unless the exit code is 0. Returns the lines not read yet.
  std::vector<std::string> WaitForEnd(std::chrono::milliseconds bound = kGenerous);
  // After the end: whatever stdout held that was not read as lines (all of it if none was).
  std::string Rest();
  const std::string& err() const { return process_.err(); }

 private:
  std::string Name() const;
  // A whole line already read, without waiting; stops watching stdout once it has ended.
  std::optional<std::string> TakeLine();
  bool Exited();  // reaps the child if it has ended

  std::string program_;
  ChildStderr stderrTo_;
  ChildProcess process_;
  std::optional<int> exitCode_;
  // Declared after process_, so that they go before the descriptors they watch are closed.
  std::unique_ptr<QSocketNotifier> output_;  // stdout has data or has ended
  std::unique_ptr<QSocketNotifier> ended_;   // the pidfd: the child has ended
};

}  // namespace ketra::test

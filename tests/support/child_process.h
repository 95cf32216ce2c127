// A program started by a test, with pipes to its stdin, stdout and stderr.
//
// Every wait is bounded by the caller's deadline and waits on the event itself (data on a pipe,
// the process's exit through a pidfd), never by sleeping. A child still running when its
// ChildProcess goes away is killed and reaped, so a failing test leaves no process behind.
// A program that waits in Qt's event loop does so through EventLoopChild (event_loop_child.h),
// which watches stdoutFd() and exitFd() there and takes what came with ReadAvailable and
// ReadLine at a past deadline.
// A ChildProcess belongs to the thread that started it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/unique_fd.h"

namespace ketra::test {

using sys::UniqueFd;

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline In(std::chrono::milliseconds span) { return std::chrono::steady_clock::now() + span; }

// Variables set (or replaced) on top of the test's own environment.
using Environment = std::map<std::string, std::string>;

// Where the child's stderr goes: to a pipe that err() gathers, or to ours, for a person to read.
enum class ChildStderr { kCaptured, kShared };

class ChildProcess {
 public:
  // Starts `program` with `args` (argv[1...]). Throws std::runtime_error if it cannot start.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const Environment& environment, ChildStderr stderrTo = ChildStderr::kCaptured);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of stdout without its newline; nullopt at end of file or at the deadline.
  std::optional<std::string> ReadLine(Deadline deadline);
  // Reads lines until one equals `line`; returns false at end of file or the deadline.
  bool ReadUntil(const std::string& line, Deadline deadline);
  // Everything on stdout and stderr until both reach end of file (or the deadline).
  bool ReadToEnd(Deadline deadline);
  const std::string& out() const { return out_; }  // what ReadToEnd gathered past the read lines
  const std::string& err() const { return err_; }

  void CloseStdin() { stdin_.reset(); }
  // Writes `line` and a newline to stdin; false (errno kept) if it cannot. Like any write to a
  // pipe whose reader has gone, raises SIGPIPE: a caller that may meet that ignores SIGPIPE.
  bool WriteLine(const std::string& line);
  // Sends `signal` to the child unless it has been reaped already.
  void Signal(int signal);

  // For waiting elsewhere: stdout's read end (-1 once it has reached end of file) and a pidfd,
  // readable once the child has ended.
  int stdoutFd() const { return stdout_ ? stdout_.get() : -1; }
  int exitFd() const { return pidfd_.get(); }
  // Reads what stdout (and a captured stderr) hold now, without waiting; false once stdout has
  // reached end of file. The lines then come from ReadLine.
  bool ReadAvailable();
  // The child's next write to stdout fails with EPIPE (or raises SIGPIPE): nobody reads it.
  void CloseStdout() { stdout_.reset(); }

  // The exit code (128 + signal if killed by one), or nullopt if still running at the deadline.
  std::optional<int> WaitForExit(Deadline deadline);
  // Once WaitForExit has returned a code: whether a signal ended the child (an exit code of 130
  // and SIGINT look the same otherwise).
  bool EndedBySignal() const { return endedBySignal_; }

 private:
  bool Fill(Deadline deadline);  // reads more of stdout (and stderr on the way); false at EOF/deadline

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  UniqueFd stdin_, stdout_, stderr_;
  std::string out_, err_;
  std::optional<int> exitCode_;
  bool endedBySignal_ = false;
};

// The result of a program run to its end.
struct Finished {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` to its end with stdin closed. Fails the calling test (and returns exit code -1)
// if it does not end by the deadline. In ketra_test_support (it reports through GoogleTest),
// not in ketra_test_process.
Finished RunToEnd(const std::string& program, const std::vector<std::string>& args,
                  const Environment& environment, Deadline deadline);

}  // namespace ketra::test

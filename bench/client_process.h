// A program the benchmark starts (its client, the headless server, the worker host), with its
// standard output read line by line inside the main thread's event loop, so that the windows
// this process serves keep answering while it waits. Children inherit the environment, and so
// the private runtime folder. A child still running when its object goes away is killed.
//
// Threads: main thread only.
#pragma once

#include <QProcess>
#include <chrono>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "client_lines.h"

namespace ketra::bench {

class ChildRun {
 public:
  // Throws std::runtime_error if the program cannot start.
  ChildRun(const std::string& program, const std::vector<std::string>& args);
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  qint64 pid() const { return process_->processId(); }

  // The next line of standard output without its newline; throws if the program ends first.
  std::string ReadLine();
  // The same, but nothing if no line has come within `bound`.
  std::optional<std::string> ReadLineWithin(std::chrono::milliseconds bound);
  void WriteLine(const std::string& line);
  // SIGTERM; WaitForEnd then collects the end.
  void Terminate() { process_->terminate(); }
  // Waits for the end; throws unless the exit code is 0. Returns the lines not read yet.
  std::vector<std::string> WaitForEnd();

 private:
  std::string Name() const;

  std::string program_;
  std::unique_ptr<QProcess> process_;
};

// ketra-bench-client with `args`.
std::unique_ptr<ChildRun> StartClient(const std::vector<std::string>& args);

// Parsed records; throw std::runtime_error for any other line.
std::vector<RepLine> RepLines(const std::vector<std::string>& lines);
PostLine OnlyPostLine(const std::vector<std::string>& lines);

}  // namespace ketra::bench

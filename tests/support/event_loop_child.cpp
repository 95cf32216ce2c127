#include "support/event_loop_child.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/event_wait.h"

namespace ketra::test {

namespace {

Deadline Now() { return std::chrono::steady_clock::now(); }

}  // namespace

EventLoopChild::EventLoopChild(const std::string& program, const std::vector<std::string>& args,
                               const Environment& environment, ChildStderr stderrTo)
    : program_(program), stderrTo_(stderrTo), process_(program, args, environment, stderrTo) {
  // Read as it comes: a child never blocks on a full pipe while we wait on something else.
  output_ = std::make_unique<QSocketNotifier>(process_.stdoutFd(), QSocketNotifier::Read);
  QObject::connect(output_.get(), &QSocketNotifier::activated, [this] {
    if (!process_.ReadAvailable()) output_->setEnabled(false);
  });
  ended_ = std::make_unique<QSocketNotifier>(process_.exitFd(), QSocketNotifier::Read);
  QObject::connect(ended_.get(), &QSocketNotifier::activated, [this] { Exited(); });
}

std::string EventLoopChild::Name() const { return program_.substr(program_.rfind('/') + 1); }

std::optional<std::string> EventLoopChild::TakeLine() {
  auto line = process_.ReadLine(Now());
  // At end of file ChildProcess has closed the descriptor: a notifier left on it would watch
  // whatever gets that number next.
  if (process_.stdoutFd() < 0) output_->setEnabled(false);
  return line;
}

bool EventLoopChild::Exited() {
  if (!exitCode_) exitCode_ = process_.WaitForExit(Now());
  if (exitCode_) ended_->setEnabled(false);  // the pidfd stays readable
  return exitCode_.has_value();
}

std::optional<std::string> EventLoopChild::ReadLineWithin(std::chrono::milliseconds bound) {
  std::optional<std::string> line;
  const bool settled = WaitUntil(
      [&] {
        line = TakeLine();
        return line || process_.stdoutFd() < 0;
      },
      bound);
  if (settled && !line) throw std::runtime_error(Name() + " ended before it said what was expected");
  return line;
}

std::string EventLoopChild::ReadLine(std::chrono::milliseconds bound) {
  auto line = ReadLineWithin(bound);
  if (!line) throw std::runtime_error("timed out waiting for a line from " + Name());
  return *line;
}

void EventLoopChild::WriteLine(const std::string& line) {
  if (!process_.WriteLine(line)) {
    throw std::runtime_error("cannot write to " + Name() + ": " + std::strerror(errno));
  }
}

std::optional<int> EventLoopChild::WaitForExit(std::chrono::milliseconds bound) {
  if (!WaitUntil([this] { return Exited(); }, bound)) return std::nullopt;
  // What it wrote before it ended. A captured stderr is read to its end, which has come with
  // the child's unless a child of its own still holds it (the bound cuts that short); stdout
  // only as far as it goes now, so that such a grandchild never holds us up.
  process_.ReadAvailable();
  if (stderrTo_ == ChildStderr::kCaptured) process_.ReadToEnd(In(bound));
  return exitCode_;
}

std::vector<std::string> EventLoopChild::WaitForEnd(std::chrono::milliseconds bound) {
  if (!WaitForExit(bound)) throw std::runtime_error("timed out waiting for the end of " + Name());
  std::vector<std::string> lines;
  while (auto line = TakeLine()) lines.push_back(std::move(*line));
  if (*exitCode_ != 0) {
    throw std::runtime_error(Name() + " failed (exit code " + std::to_string(*exitCode_) + ")");
  }
  return lines;
}

std::string EventLoopChild::Rest() { return process_.out(); }

}  // namespace ketra::test

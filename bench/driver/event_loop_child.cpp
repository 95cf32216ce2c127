#include "driver/event_loop_child.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "driver/event_loop.h"

namespace ketra::bench {

namespace {

test::Deadline Now() { return std::chrono::steady_clock::now(); }

}  // namespace

EventLoopChild::EventLoopChild(const std::string& program, const std::vector<std::string>& args,
                               const test::Environment& environment)
    : program_(program), process_(program, args, environment, test::ChildStderr::kShared) {
  // Read as it comes, as a QProcess would: a child never blocks on a full pipe while the driver
  // waits on something else.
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
  const bool settled = test::WaitUntil(
      [&] {
        line = TakeLine();
        return line || process_.stdoutFd() < 0;
      },
      bound);
  if (settled && !line) throw std::runtime_error(Name() + " ended before it said what was expected");
  return line;
}

std::string EventLoopChild::ReadLine() {
  auto line = ReadLineWithin(kGenerousBound);
  if (!line) throw std::runtime_error("timed out waiting for a line from " + Name());
  return *line;
}

void EventLoopChild::WriteLine(const std::string& line) {
  if (!process_.WriteLine(line)) {
    throw std::runtime_error("cannot write to " + Name() + ": " + std::strerror(errno));
  }
}

std::vector<std::string> EventLoopChild::WaitForEnd() {
  RunLoopUntil([this] { return Exited(); }, "the end of " + Name());
  process_.ReadAvailable();  // what it wrote before it ended
  std::vector<std::string> lines;
  while (auto line = TakeLine()) lines.push_back(std::move(*line));
  if (*exitCode_ != 0) {
    throw std::runtime_error(Name() + " failed (exit code " + std::to_string(*exitCode_) + ")");
  }
  return lines;
}

}  // namespace ketra::bench

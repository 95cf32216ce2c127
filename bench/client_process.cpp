/*
 * Runs a program as a QProcess and exchanges text lines with it. Waits for output run the event
 * loop until a complete line is buffered or the process has ended, so a child that dies early
 * wakes its reader too. A caller writes and reads lines while the child runs, then calls
 * WaitForEnd, which turns a failed exit into an exception and hands over what was left unread. The
 * free functions start the benchmark client and turn such lines into records.
 */
#include "client_process.h"

#include <QStringList>
#include <stdexcept>

#include "event_loop.h"

namespace ketra::bench {

ChildRun::ChildRun(const std::string& program, const std::vector<std::string>& args)
    : program_(program), process_(std::make_unique<QProcess>()) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);  // its complaints reach the user
  process_->start(QString::fromStdString(program), list);
  if (!process_->waitForStarted(static_cast<int>(kGenerousBound.count()))) {
    throw std::runtime_error("cannot start " + Name());
  }
}

ChildRun::~ChildRun() {
  // The wait after the kill lets QProcess collect the child before process_ is destroyed.
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(static_cast<int>(kGenerousBound.count()));
  }
}

// With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole name stays.
std::string ChildRun::Name() const { return program_.substr(program_.rfind('/') + 1); }

std::string ChildRun::ReadLine() {
  RunLoopUntil(
      [this] { return process_->canReadLine() || process_->state() == QProcess::NotRunning; },
      "a line from " + Name());
  if (!process_->canReadLine()) throw std::runtime_error(Name() + " ended before it said what was expected");
  std::string line = process_->readLine().toStdString();
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::optional<std::string> ChildRun::ReadLineWithin(std::chrono::milliseconds bound) {
  // Nullopt means the time ran out with the child still running; one that ended without a line
  // reaches ReadLine and throws there.
  if (!RunLoopWithin([this] { return process_->canReadLine() || process_->state() == QProcess::NotRunning; },
                     bound)) {
    return std::nullopt;
  }
  return ReadLine();
}

void ChildRun::WriteLine(const std::string& line) {
  process_->write(QByteArray::fromStdString(line + "\n"));
}

std::vector<std::string> ChildRun::WaitForEnd() {
  RunLoopUntil([this] { return process_->state() == QProcess::NotRunning; }, "the end of " + Name());
  // A death by signal, such as SIGTERM left unhandled after Terminate, is not a NormalExit and
  // throws as well.
  if (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0) {
    throw std::runtime_error(Name() + " failed (exit code " + std::to_string(process_->exitCode()) + ")");
  }
  std::vector<std::string> lines;
  while (process_->canReadLine()) {
    std::string line = process_->readLine().toStdString();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::unique_ptr<ChildRun> StartClient(const std::vector<std::string>& args) {
  return std::make_unique<ChildRun>(KETRA_BENCH_CLIENT, args);
}

std::vector<RepLine> RepLines(const std::vector<std::string>& lines) {
  std::vector<RepLine> reps;
  for (const std::string& line : lines) {
    const auto rep = ParseRepLine(line);
    if (!rep) throw std::runtime_error("not a rep line from the client: " + line);
    reps.push_back(*rep);
  }
  return reps;
}

PostLine OnlyPostLine(const std::vector<std::string>& lines) {
  // Rules out an empty list too, so front() is valid below.
  if (lines.size() != 1) throw std::runtime_error("the posting client said other than one post line");
  const auto post = ParsePostLine(lines.front());
  if (!post) throw std::runtime_error("not a post line from the client: " + lines.front());
  return *post;
}

}  // namespace ketra::bench

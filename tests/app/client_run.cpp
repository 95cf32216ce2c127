/*
 * Runs a client process from Qt arguments and copies out its exit code and output once the wait
 * returns.
 */
#include "client_run.h"

#include <vector>

namespace ketra::test {

namespace {

std::vector<std::string> ToStrings(const QStringList& args) {
  std::vector<std::string> strings;
  strings.reserve(static_cast<std::size_t>(args.size()));
  for (const QString& arg : args) strings.push_back(arg.toStdString());
  return strings;
}

}  // namespace

ClientRun::ClientRun(const QStringList& args) : child_(KETRA_SEND, ToStrings(args), {}, ChildStderr::kCaptured) {
  // A client reading standard input sees its end at once instead of blocking.
  child_.CloseStdin();
}

bool ClientRun::Wait() {
  const auto code = child_.WaitForExit();
  exitCode_ = code.value_or(-1);
  // A client that has not ended gives what it wrote so far.
  out_ = child_.Rest();
  err_ = child_.err();
  // Death by signal also yields a code, such as 137 for SIGKILL (128 + 9), so both are checked.
  return code && !child_.EndedBySignal();
}

ClientResult RunClient(const QStringList& args) {
  ClientRun run(args);
  ClientResult result;
  // Must precede the getters, which return only what Wait stored.
  result.ended = run.Wait();
  result.exitCode = run.ExitCode();
  result.out = run.Out();
  result.err = run.Err();
  return result;
}

QString Handle(unsigned long hwnd) { return QString::number(hwnd); }

}  // namespace ketra::test

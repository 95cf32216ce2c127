#include "client_run.h"

#include "event_wait.h"

namespace ketra::test {

ClientRun::ClientRun(const QStringList& args) : process_(std::make_unique<QProcess>()) {
  process_->start(QStringLiteral(KETRA_SEND), args);
}

bool ClientRun::Wait() {
  const bool ended = WaitUntil([this] { return process_->state() == QProcess::NotRunning; });
  out_ += process_->readAllStandardOutput().toStdString();
  err_ += process_->readAllStandardError().toStdString();
  return ended && process_->exitStatus() == QProcess::NormalExit;
}

ClientResult RunClient(const QStringList& args) {
  ClientRun run(args);
  ClientResult result;
  result.ended = run.Wait();
  result.exitCode = run.ExitCode();
  result.out = run.Out();
  result.err = run.Err();
  return result;
}

QString Handle(unsigned long hwnd) { return QString::number(hwnd); }

}  // namespace ketra::test

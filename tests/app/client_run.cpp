#include "client_run.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/event_wait.h"

namespace ketra::test {

namespace {

std::vector<std::string> ToStrings(const QStringList& args) {
  std::vector<std::string> strings;
  strings.reserve(static_cast<std::size_t>(args.size()));
  for (const QString& arg : args) strings.push_back(arg.toStdString());
  return strings;
}

}  // namespace

ClientRun::ClientRun(const QStringList& args)
    : child_(std::make_unique<ChildProcess>(KETRA_SEND, ToStrings(args), Environment{})) {
  child_->CloseStdin();
  // The child is not reaped before Wait, so its pid still names it here.
  pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, child_->pid(), 0)));
  if (!pidfd_) throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));
  exitNotifier_ = std::make_unique<QSocketNotifier>(pidfd_.get(), QSocketNotifier::Read);
  // A pidfd stays readable once the child has ended: one wake-up is enough, or every later wait
  // in the loop would spin on it.
  QObject::connect(exitNotifier_.get(), &QSocketNotifier::activated, exitNotifier_.get(),
                   [this] { exitNotifier_->setEnabled(false); });
}

// The notifier goes before the pidfd it watches; the ChildProcess last, killing and reaping a
// client that is still running.
ClientRun::~ClientRun() = default;

bool ClientRun::Exited() const {
  pollfd fd{pidfd_.get(), POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1;
}

bool ClientRun::EndedBySignal() const {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(child_->pid()), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
    return false;
  }
  return info.si_code != CLD_EXITED;
}

bool ClientRun::Wait() {
  const bool exited = WaitUntil([this] { return Exited(); });
  const bool bySignal = exited && EndedBySignal();
  // ketra-send writes a few lines (its progress line only to a terminal), far less than a pipe
  // holds, so its output is read once it has ended; both pipes are then at their end at once.
  // A client that has not ended gives what it wrote so far and is killed with this ClientRun.
  child_->ReadToEnd(exited ? In(kGenerous) : In(std::chrono::milliseconds{0}));
  if (exited) exitCode_ = child_->WaitForExit(In(kGenerous)).value_or(-1);
  out_ = child_->out();
  err_ = child_->err();
  return exited && !bySignal;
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

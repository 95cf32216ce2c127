// One run of the real ketra-send, started and waited for inside the main thread's event loop,
// so that the window this process serves keeps answering meanwhile.
#pragma once

#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>

namespace ketra::test {

class ClientRun {
 public:
  explicit ClientRun(const QStringList& args);

  // Waits (running the event loop) until the client has ended; false if it did not.
  bool Wait();
  int ExitCode() const { return process_->exitCode(); }
  std::string Out() const { return out_; }
  std::string Err() const { return err_; }

 private:
  std::unique_ptr<QProcess> process_;
  std::string out_;
  std::string err_;
};

// ketra-send with `args`, run to its end.
struct ClientResult {
  bool ended = false;
  int exitCode = -1;
  std::string out;
  std::string err;
};
ClientResult RunClient(const QStringList& args);

QString Handle(unsigned long hwnd);

}  // namespace ketra::test

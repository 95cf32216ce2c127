// ketra-bench-shown: the server window as a user runs it, shown on the display the environment
// names (the bench's private Xvfb, or Qt's offscreen platform), for the shown-window figures.
// It is the program's own start-up (the classic look, the icon, the main form shown by Run) with
// a watch on Edit1's paint events. Once Create Msg Thread has run it says
//   handle H PLATFORM
// and then answers commands on standard input, one per line:
//   stats      ->  stats COUNT1 CHANGED_NS PAINTS PAINTED PAINTED_NS
//   painted N  ->  the same line, once Edit1 has painted the count N
//   quit       ->  Free Msg Thread, and the program ends
// COUNT1 is MsgCount1 and CHANGED_NS the CLOCK_MONOTONIC time Edit1's text last changed; PAINTS
// is Edit1's paint events so far, PAINTED the text of the latest one and PAINTED_NS its time.
#include <unistd.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <string>

#include "SUnit1.h"
#include "SUnit2.h"
#include "clients/client_lines.h"
#include "forms/application.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "main_icon.h"

using ketra::forms::Application;

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Edit1's paint events, and an answer owed once a given count is painted. Main thread.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QLineEdit* edit) : edit_(edit) { edit_->installEventFilter(this); }

  void Changed() { changedNs_ = ketra::bench::MonotonicNs(); }
  std::string Stats() const {
    return "stats " + std::to_string(MsgCount1) + " " + std::to_string(changedNs_) + " " + std::to_string(paints_) +
           " " + (painted_.isEmpty() ? std::string("-") : painted_.toStdString()) + " " + std::to_string(paintedNs_);
  }
  void AnswerWhenPainted(const QString& text) {
    if (painted_ == text) {
      Say(Stats());
    } else {
      awaited_ = text;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == edit_ && event->type() == QEvent::Paint) {
      ++paints_;
      painted_ = edit_->text();
      paintedNs_ = ketra::bench::MonotonicNs();
      if (!awaited_.isEmpty() && painted_ == awaited_) {
        awaited_.clear();
        Say(Stats());
      }
    }
    return false;
  }

 private:
  QLineEdit* edit_;
  std::int64_t changedNs_ = 0;
  std::uint64_t paints_ = 0;
  QString painted_;
  std::int64_t paintedNs_ = 0;
  QString awaited_;
};

// Standard input, a line at a time, inside the event loop. Main thread.
class Commands {
 public:
  explicit Commands(PaintWatch& watch) : watch_(watch), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Read(); });
  }

 private:
  void Read() {
    char chunk[256];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {  // the bench is gone
      Quit();
      return;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      Run(line);
    }
  }
  void Run(const std::string& line) {
    if (line == "stats") {
      Say(watch_.Stats());
    } else if (line.rfind("painted ", 0) == 0) {
      watch_.AnswerWhenPainted(QString::fromStdString(line.substr(8)));
    } else if (line == "quit") {
      Quit();
    } else {
      std::fprintf(stderr, "ketra-bench-shown: unknown command: %s\n", line.c_str());
    }
  }
  void Quit() {
    notifier_.setEnabled(false);
    SForm1->Button2->Click();
    Application->Terminate();
  }

  PaintWatch& watch_;
  QSocketNotifier notifier_;
  std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
  ketra::forms::TApplication application(argc, argv);
  Application->OnException = [](ketra::classes::TObject*, const std::exception& e) {
    std::fprintf(stderr, "ketra-bench-shown: %s\n", e.what());
    std::_Exit(1);  // a message box on the bench's display would wait for nobody
  };
  Application->Initialize();
  Application->SetIcon(MainIconXpm());
  Application->CreateForm(SForm1);
  PaintWatch watch(static_cast<QLineEdit*>(SForm1->Edit1->Widget()));
  SForm1->Edit1->OnChange = [&watch](ketra::classes::TObject*) { watch.Changed(); };
  Commands commands(watch);
  // Once Run has shown the window, as a user clicks after it appears.
  QTimer::singleShot(0, [] {
    SForm1->Button1->Click();
    if (WMThread == nullptr || WMThread->Wnd() == 0) {
      std::fprintf(stderr, "ketra-bench-shown: Create Msg Thread made no window\n");
      std::_Exit(1);
    }
    Say("handle " + SForm1->Edit3->Text() + " " + QGuiApplication::platformName().toStdString());
  });
  Application->Run();
  return 0;
}

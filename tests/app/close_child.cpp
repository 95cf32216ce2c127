// A server program for the test of closing the window while workers run. It starts like
// ketra-server (on the offscreen platform), clicks Create Msg Thread twice, writes both handles
// and, when its standard input ends, closes the main window as the user would; the program
// then ends the way ketra-server does.
#include <unistd.h>

#include <QSocketNotifier>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "SUnit1.h"
#include "forms/application.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "program_end.h"

using ketra::forms::Application;

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ketra::forms::TApplication application(argc, argv);
  Application->Initialize();
  Application->CreateForm(SForm1);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&input] {
    char buffer[64];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
    input.setEnabled(false);
    SForm1->Close();
  });
  QMetaObject::invokeMethod(
      SForm1->Window(),
      [] {
        for (int i = 0; i < 2; ++i) {
          QTest::mouseClick(SForm1->Button1->Widget(), Qt::LeftButton);
          std::printf("handle %s\n", SForm1->Edit3->Text().c_str());
        }
        std::fflush(stdout);
      },
      Qt::QueuedConnection);
  Application->Run();
  EndProgram(0);
}

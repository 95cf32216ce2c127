#include "headless.h"

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "SUnit1.h"
#include "SUnit2.h"
#include "forms/application.h"
#include "forms/button.h"
#include "forms/edit.h"

namespace {

void WriteLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Says "closed" once the worker has ended, i.e. its window is destroyed (WM_CLOSE from a client,
// WM_QUIT, or a procedure that threw): a script waiting for the close must not hang. The worker
// was started before anyone could hand it a hook, so a helper thread waits for its end; the line
// is written on the main thread, like the count lines, after every count the worker reported.
// The helper is detached: it lives as long as the process, which may end (SIGINT, SIGTERM)
// while it still waits, and the process leaves without running destructors anyway.
void ReportWorkerEnd(TWMThread* worker) {
  try {
    std::thread([worker] {
      worker->WaitFor();  // off the main thread: only joins the worker
      worker->Synchronize([] { WriteLine("closed"); });
    }).detach();
  } catch (const std::system_error& e) {
    // The server still works; only a script waiting for the line must be told not to.
    std::fprintf(stderr, "ketra-server: cannot watch the message thread (%s): no 'closed' line will follow\n",
                 e.what());
  }
}

}  // namespace

bool StartHeadless() {
  using ketra::forms::Application;
  Application->ShowMainForm = false;
  Application->OnException = [](ketra::classes::TObject*, const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  };
  SForm1->Edit1->OnChange = [](ketra::classes::TObject*) {
    WriteLine("channel1 " + std::to_string(MsgCount1));
  };
  SForm1->Edit2->OnChange = [](ketra::classes::TObject*) {
    WriteLine("channel2 " + std::to_string(MsgCount2));
  };

  SForm1->Button1->Click();  // its errors reach OnException, i.e. standard error
  if (WMThread == nullptr) return false;
  if (WMThread->Wnd() == 0) {
    if (!(WMThread->Finished() && WMThread->FatalException())) {
      std::fprintf(stderr, "No message window: the message thread did not create its window in time\n");
    }
    return false;
  }
  WriteLine("handle " + SForm1->Edit3->Text());
  ReportWorkerEnd(WMThread);
  return true;
}

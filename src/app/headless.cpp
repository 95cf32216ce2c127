#include "headless.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "SUnit1.h"
#include "SUnit2.h"
#include "forms/application.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "headless_output.h"
#include "runtime/base/no_destructor.h"

namespace {

// Made by StartHeadless on the main thread; process lifetime, for its detached writer.
ketra::rt::NoDestructor<std::unique_ptr<HeadlessOutput>> gOutput;

// At the end the last lines get this long to go out: SIGTERM must end the server within a
// second even when nobody reads them.
constexpr std::chrono::milliseconds kLastLinesBound{500};

// Says "closed" once the worker has ended, i.e. its window is destroyed (WM_CLOSE from a client,
// WM_QUIT, or a procedure that threw): a script waiting for the close must not hang. The worker
// was started before anyone could hand it a hook, so a helper thread waits for its end; the line
// follows every count the worker reported, as those came through Synchronize, which returned
// before the worker could end. The helper is detached: it lives as long as the process, which
// may end (SIGINT, SIGTERM) while it still waits, and the process leaves without running
// destructors anyway.
void ReportWorkerEnd(TWMThread* worker, HeadlessOutput* output) {
  try {
    std::thread([worker, output] {
      worker->WaitFor();  // off the main thread: only joins the worker
      output->Closed();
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
  // A reader that went away must not end the server: the write says EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    *gOutput = std::make_unique<HeadlessOutput>(STDOUT_FILENO);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "ketra-server: cannot start the output thread: %s\n", e.what());
    return false;
  }
  HeadlessOutput* output = gOutput->get();
  Application->ShowMainForm = false;
  Application->OnException = [](ketra::classes::TObject*, const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  };
  SForm1->Edit1->OnChange = [output](ketra::classes::TObject*) { output->Count(1, MsgCount1); };
  SForm1->Edit2->OnChange = [output](ketra::classes::TObject*) { output->Count(2, MsgCount2); };

  SForm1->Button1->Click();  // its errors reach OnException, i.e. standard error
  if (WMThread == nullptr) return false;
  if (WMThread->Wnd() == 0) {
    if (!(WMThread->Finished() && WMThread->FatalException())) {
      std::fprintf(stderr, "No message window: the message thread did not create its window in time\n");
    }
    return false;
  }
  output->Handle(SForm1->Edit3->Text());
  ReportWorkerEnd(WMThread, output);
  return true;
}

void FinishHeadless() {
  if (*gOutput) (*gOutput)->Drain(kLastLinesBound);
}

#include "headless.h"

#include <cstdio>
#include <exception>
#include <string>

#include "SUnit1.h"
#include "SUnit2.h"
#include "forms/application.h"
#include "forms/button.h"
#include "forms/edit.h"

namespace {

void WriteLine(const char* what, const std::string& value) {
  std::printf("%s %s\n", what, value.c_str());
  std::fflush(stdout);
}

}  // namespace

bool StartHeadless() {
  using ketra::forms::Application;
  Application->ShowMainForm = false;
  Application->OnException = [](ketra::classes::TObject*, const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  };
  SForm1->Edit1->OnChange = [](ketra::classes::TObject*) {
    WriteLine("channel1", std::to_string(MsgCount1));
  };
  SForm1->Edit2->OnChange = [](ketra::classes::TObject*) {
    WriteLine("channel2", std::to_string(MsgCount2));
  };

  SForm1->Button1->Click();  // its errors reach OnException, i.e. standard error
  if (WMThread == nullptr) return false;
  if (WMThread->Wnd() == 0) {
    if (!(WMThread->Finished() && WMThread->FatalException())) {
      std::fprintf(stderr, "No message window: the message thread did not create its window in time\n");
    }
    return false;
  }
  WriteLine("handle", SForm1->Edit3->Text());
  return true;
}

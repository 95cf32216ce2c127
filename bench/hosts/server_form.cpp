#include "hosts/server_form.h"

#include <stdexcept>

#include "SUnit2.h"
#include "clients/client_lines.h"
#include "forms/application.h"
#include "forms/button.h"
#include "forms/edit.h"

namespace ketra::bench {

ServerForm::ServerForm() : form_(classes::CreateOwned<TSForm1>()) {
  SForm1 = form_.get();
  MsgCount1 = 0;
  MsgCount2 = 0;
  WMThread = nullptr;
  // A failing handler would show a modal message box on the offscreen platform, where nobody
  // can close it: keep its message and raise it here instead.
  forms::Application->OnException = [this](classes::TObject*, const std::exception& e) {
    error_ = e.what();
  };
  SForm1->Edit1->OnChange = [this](classes::TObject*) { edit1ChangedNs_ = MonotonicNs(); };
}

ServerForm::~ServerForm() {
  SForm1->Button2->Click();  // never throws; a failure would only be recorded
  forms::Application->OnException = nullptr;
  SForm1 = nullptr;
  form_.reset();
}

rt::HWND ServerForm::CreateMsgThread() {
  error_.clear();
  SForm1->Button1->Click();
  if (!error_.empty()) throw std::runtime_error("Create Msg Thread failed: " + error_);
  const std::string shown = SForm1->Edit3->Text();
  if (WMThread == nullptr || WMThread->Wnd() == 0 || shown != std::to_string(WMThread->Wnd())) {
    throw std::runtime_error("Create Msg Thread shows no handle (Edit3: " + shown + ")");
  }
  return WMThread->Wnd();
}

void ServerForm::FreeMsgThread() {
  error_.clear();
  SForm1->Button2->Click();
  if (!error_.empty()) throw std::runtime_error("Free Msg Thread failed: " + error_);
}

std::int64_t ServerForm::Count1() const { return MsgCount1; }

std::int64_t ServerForm::Edit1Number() const {
  const std::string text = SForm1->Edit1->Text();
  return text == "Edit1" ? 0 : std::stoll(text);
}

pid_t ServerForm::WorkerThreadId() const {
  if (WMThread == nullptr) throw std::logic_error("no worker is held");
  return static_cast<pid_t>(WMThread->ThreadID());
}

}  // namespace ketra::bench

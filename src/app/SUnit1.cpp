#include "SUnit1.h"

#include <exception>

#include "SUnit1_form.h"
#include "SUnit2.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "forms/label.h"
#include "forms/number_text.h"

TSForm1* SForm1 = nullptr;
std::int32_t MsgCount1 = 0;
std::int32_t MsgCount2 = 0;
TWMThread* WMThread = nullptr;

using ketra::classes::TObject;
using ketra::forms::TButton;
using ketra::forms::TEdit;
using ketra::forms::TLabel;

TSForm1::TSForm1()
    : TForm(SForm1Description()),
      Edit1(&Control<TEdit>("Edit1")),
      Button1(&Control<TButton>("Button1")),
      Edit2(&Control<TEdit>("Edit2")),
      Button2(&Control<TButton>("Button2")),
      Edit3(&Control<TEdit>("Edit3")),
      Label1(&Control<TLabel>("Label1")),
      Label2(&Control<TLabel>("Label2")) {
  BindHandlers({
      {"Button1Click", [this](TObject* Sender) { Button1Click(Sender); }},
      {"Button2Click", [this](TObject* Sender) { Button2Click(Sender); }},
  });
}

void TSForm1::Button1Click(TObject*) {
  WMThread = TWMThread::Create(false);  // raises before the assignment if no thread can start
  WMThread->WaitReady(ReadyTimeoutMs);
  // Widened without sign: a handle never shows a minus sign.
  Edit3->SetText(ketra::forms::IntToStr(static_cast<std::int64_t>(WMThread->Wnd())));
  // A worker that could not make its window has ended and kept the reason: that goes to the
  // application's default error display, so the "0" above does not stand unexplained.
  if (WMThread->Wnd() == 0 && WMThread->Finished() && WMThread->FatalException()) {
    std::rethrow_exception(WMThread->FatalException());
  }
}

void TSForm1::Button2Click(TObject*) {
  if (WMThread == nullptr) return;
  WMThread->PostClose();
  WMThread->WaitFor();
  WMThread->Free();
  WMThread = nullptr;
}

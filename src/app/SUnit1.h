// SUnit1: the server window. Create Msg Thread starts a TWMThread and shows its window's handle
// in Edit3 for the user to copy into a client; Free Msg Thread stops and frees it; Edit1 and
// Edit2 show the counts of channel-1 and channel-2 client messages.
//
// Everything here belongs to the main thread: the form, the counts (the workers reach them only
// through Synchronize) and WMThread. The counts start at 0 and are never reset, across any
// number of workers.
#pragma once

#include <cstdint>

#include "forms/form.h"

namespace ketra::forms {
class TButton;
class TEdit;
class TLabel;
}  // namespace ketra::forms

class TWMThread;

class TSForm1 : public ketra::forms::TForm {
 public:
  TSForm1();

  ketra::forms::TEdit* Edit1;
  ketra::forms::TButton* Button1;
  ketra::forms::TEdit* Edit2;
  ketra::forms::TButton* Button2;
  ketra::forms::TEdit* Edit3;
  ketra::forms::TLabel* Label1;
  ketra::forms::TLabel* Label2;

  // How long Create Msg Thread waits for the worker's window: 2 s, as the user knows it. Tests
  // that need the handle lengthen it, so that a loaded machine does not show them a 0.
  int ReadyTimeoutMs = 2000;

  // Create Msg Thread: a new worker; its handle, as an unsigned decimal number, in Edit3 (0 if
  // the window did not exist within ReadyTimeoutMs). A worker that failed to create its window
  // has its error raised here, for the application's default error display.
  void Button1Click(ketra::classes::TObject* Sender);
  // Free Msg Thread: stops the held worker, waits for its end (serving its count updates
  // meanwhile) and frees it. Does nothing when no worker is held.
  void Button2Click(ketra::classes::TObject* Sender);
};

extern TSForm1* SForm1;
extern std::int32_t MsgCount1;
extern std::int32_t MsgCount2;
// The worker the last Create Msg Thread made; null before the first and after Free Msg Thread.
extern TWMThread* WMThread;

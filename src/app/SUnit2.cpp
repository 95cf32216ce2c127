#include "SUnit2.h"

#include <ketra/ketra.h>  // KETRA_SERVER_WINDOW_CLASS

#include "SUnit1.h"
#include "classes/window_binding.h"
#include "forms/edit.h"
#include "forms/number_text.h"
#include "runtime/window_messages.h"

namespace rt = ketra::rt;
using ketra::classes::TMessage;

namespace {

// The counts wrap from 2147483647 to -2147483648: unsigned arithmetic wraps by definition, and
// converting back to a signed 32-bit value is modular since C++20.
std::int32_t Incremented(std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
}

rt::WNDPROC WindowProcedure(rt::HWND wnd) {
  return reinterpret_cast<rt::WNDPROC>(rt::GetWindowLong(wnd, rt::GWL_WNDPROC));
}

}  // namespace

TWMThread::TWMThread(bool CreateSuspended)
    : TThread(CreateSuspended),
      FEvent(ketra::classes::CreateOwned<ketra::classes::TSimpleEvent>()) {}

TWMThread::~TWMThread() { FEvent.reset(); }

void TWMThread::WaitReady(int Timeout) {
  const auto signalled = FEvent->WaitFor(Timeout < 0 ? 0u : static_cast<unsigned>(Timeout));
  // Signalled with no window: the worker could not make one and is on its way out; its end is
  // at hand, and its reason is there to read once it has come.
  if (signalled == ketra::classes::wrSignaled && Wnd() == 0) WaitFor();
}

void TWMThread::PostClose() {
  // Flag first: a post refused for a full queue still leaves messages the worker has yet to
  // take, and it looks at the flag after each of them.
  FClosePending.store(true);
  rt::PostMessage(Wnd(), rt::WM_CLOSE, 0, 0);  // fails once the window is gone: nothing to do
  // WM_QUIT comes out only once the queue is empty, which a client posting without end would
  // never allow: from now on new posts are refused and their clients told at once. What was
  // queued before (our WM_CLOSE among it) is still taken. Fails, harmlessly, once the window
  // is gone.
  rt::RefusePosts(Wnd());
}

void TWMThread::Execute() {
  // Outside the region below: without a window there is nothing to release.
  try {
    // A fixed class name, so that clients find the worker without being told its handle.
    FWnd.store(ketra::classes::AllocateHWnd([this](TMessage& Message) { WndProc(Message); },
                                            KETRA_SERVER_WINDOW_CLASS),
               std::memory_order_release);
  } catch (...) {
    FEvent->SetEvent();  // WaitReady need not sit out its time-out: this worker is ending
    throw;
  }
  try {
    if (FOnLoopStart) FOnLoopStart(this);
    FEvent->SetEvent();
    while (!Terminated()) HandleMessage();
    if (FOnLoopEnd) FOnLoopEnd(this);
  } catch (...) {
    ReleaseWindow(Wnd());
    throw;  // kept by the thread object
  }
  ReleaseWindow(Wnd());
}

void TWMThread::HandleMessage() {
  rt::MSG Msg;
  if (!ProcessMessage(Msg)) {
    Idle();
  } else if (FClosePending.exchange(false)) {
    rt::PostQuitMessage(0);
  }
}

bool TWMThread::ProcessMessage(rt::MSG& Msg) {
  if (!rt::PeekMessage(&Msg, 0, 0, 0, rt::PM_REMOVE)) return false;
  if (Msg.message == rt::WM_QUIT) {
    Terminate();
  } else {
    rt::TranslateMessage(&Msg);
    rt::DispatchMessage(&Msg);
  }
  return true;
}

void TWMThread::Idle() { rt::WaitMessage(); }

void TWMThread::WndProc(TMessage& Message) { Dispatch(Message); }

void TWMThread::ReleaseWindow(rt::HWND Wnd) {
  const rt::WNDPROC Stub = WindowProcedure(Wnd);
  if (Stub != &rt::DefWindowProc) {
    rt::SetWindowLong(Wnd, rt::GWL_WNDPROC, reinterpret_cast<rt::LONG_PTR>(&rt::DefWindowProc));
  }
  ketra::classes::FreeObjectInstance(Stub);
  rt::DestroyWindow(Wnd);
}

void TWMThread::WMClose(TMessage&) {
  // Whoever asked for the close (PostClose or any client), the queue must be able to empty for
  // WM_QUIT to come out: see PostClose.
  rt::RefusePosts(Wnd());
  rt::PostQuitMessage(0);
}

void TWMThread::WMClientMsg(TMessage& Message) {
  if (Message.WParam == 1) {
    Synchronize(&TWMThread::UpdateCount1);
  } else if (Message.WParam == 2) {
    Synchronize(&TWMThread::UpdateCount2);
  }
}

void TWMThread::UpdateCount1() {
  MsgCount1 = Incremented(MsgCount1);
  SForm1->Edit1->SetText(ketra::forms::IntToStr(MsgCount1));
}

void TWMThread::UpdateCount2() {
  MsgCount2 = Incremented(MsgCount2);
  SForm1->Edit2->SetText(ketra::forms::IntToStr(MsgCount2));
}

// SUnit2: the message thread. A TWMThread is a worker that owns a hidden window and runs that
// window's message loop on itself; the window's handle is the address clients send to.
//
// The worker creates its window, runs OnLoopStart, signals FEvent (manual reset, so WaitReady
// returns at once ever after; a worker that cannot create its window signals it too, and ends) and then takes one posted message per pass until WM_QUIT sets
// Terminated; messages sent from other threads and processes are delivered inside the pass's
// PeekMessage. Every message goes to WndProc and on to the handler bound to its number:
// WM_CLOSE makes the window refuse new posts (see PostClose) and posts WM_QUIT; WM_CLIENT_MSG
// with WParam 1 or 2 adds one to that channel's count on the main thread (Synchronize). Every
// message is answered 0. On the way out the window is unbound from the object, its stub
// returned, and only then destroyed.
//
// Threads: FWnd is written once by the worker before FEvent is signalled and read by anyone;
// FEvent is shared; FOnLoopStart / FOnLoopEnd are assigned before the worker starts (create the
// thread suspended to assign them) and called on the worker. The class takes no lock.
#pragma once

#include <atomic>

#include "classes/message_map.h"
#include "classes/simple_event.h"
#include "classes/thread.h"
#include "runtime/base/types.h"

// Client message: WParam 1 or 2 counts one message on that channel; anything else is ignored.
inline constexpr ketra::rt::UINT WM_CLIENT_MSG = 0x0800;

class TWMThread : public ketra::classes::TThread {
 public:
  // Create: the worker starts once the whole object exists, unless CreateSuspended.
  static TWMThread* Create(bool CreateSuspended) {
    return TObject::Create<TWMThread>(CreateSuspended);
  }
  explicit TWMThread(bool CreateSuspended);
  // Destroy: frees FEvent, then the thread. Free the object only after its worker has ended.
  ~TWMThread() override;

  // Waits at most Timeout ms for the window to exist. A worker that cannot make its window ends
  // at once: then this returns as soon as it has ended (Finished, with its FatalException), not
  // after Timeout. Any thread but the worker.
  void WaitReady(int Timeout);
  // Asks the worker to close its window and end; returns at once. Any thread; does nothing once
  // the worker has ended. From then on the window refuses new posts ("no window has handle"):
  // the worker takes what was queued before and ends, even while clients go on posting.
  void PostClose();
  ketra::rt::HWND Wnd() const { return FWnd.load(std::memory_order_acquire); }

  void SetOnLoopStart(ketra::classes::TNotifyEvent Value) { FOnLoopStart = std::move(Value); }
  void SetOnLoopEnd(ketra::classes::TNotifyEvent Value) { FOnLoopEnd = std::move(Value); }

 protected:
  void Execute() override;

  void HandleMessage();
  bool ProcessMessage(ketra::rt::MSG& Msg);
  void Idle();
  void WndProc(ketra::classes::TMessage& Message);
  void ReleaseWindow(ketra::rt::HWND Wnd);

  void WMClose(ketra::classes::TMessage& Message);
  void WMClientMsg(ketra::classes::TMessage& Message);
  void UpdateCount1();  // main thread
  void UpdateCount2();  // main thread

  ketra::classes::TOwned<ketra::classes::TSimpleEvent> FEvent;  // readiness, set once by the worker
  std::atomic<ketra::rt::HWND> FWnd{0};  // written once by the worker, before FEvent is set
  ketra::classes::TNotifyEvent FOnLoopEnd;
  ketra::classes::TNotifyEvent FOnLoopStart;

 private:
  // Set by PostClose before it posts WM_CLOSE and taken by the worker after each message it
  // takes: a WM_CLOSE refused because the queue is full must not leave the worker running
  // while Free Msg Thread waits for it.
  std::atomic<bool> FClosePending{false};

  KETRA_BEGIN_MESSAGE_MAP(TWMThread, ketra::classes::TThread)
    KETRA_MESSAGE_HANDLER(ketra::rt::WM_CLOSE, WMClose)
    KETRA_MESSAGE_HANDLER(WM_CLIENT_MSG, WMClientMsg)
  KETRA_END_MESSAGE_MAP()
};

#include "runtime/pending_work.h"

#include "runtime/base/errors.h"
#include "runtime/thread/current_loop.h"
#include "runtime/window_messages.h"

namespace ketra::rt {

DWORD PendingWorkFd(int* fd) {
  DWORD error = ERROR_SUCCESS;
  ThreadEventLoop* loop = CurrentLoop(&error);
  if (loop == nullptr) return error;
  auto readiness = loop->ReadinessFd();
  if (!readiness) return ErrorFromSystem(readiness.error());
  *fd = *readiness;
  return ERROR_SUCCESS;
}

DWORD DispatchPending(bool* quit, int* exitCode) {
  *quit = false;
  *exitCode = 0;
  DWORD error = ERROR_SUCCESS;
  ThreadEventLoop* loop = CurrentLoop(&error);
  if (loop == nullptr) return error;
  for (int dispatched = 0; dispatched < kPendingBatch; ++dispatched) {
    MSG msg{};
    if (!loop->Peek(&msg, 0, 0, 0, PM_REMOVE)) {
      // What the thread's own waits would have done on the way: send the records that are due.
      MonitorRecordFlusher& records = loop->queue().heldRecords();
      if (records.holding() && records.due().Passed()) records.Flush();
      // Back to its own loop, which waits on the queue's descriptor: waiting for input, not hung.
      loop->queue().looks().WaitBegins();
      return ERROR_SUCCESS;
    }
    if (msg.message == WM_QUIT) {
      *quit = true;
      *exitCode = static_cast<int>(msg.wParam);
      return ERROR_SUCCESS;
    }
    LRESULT ignored = 0;
    DispatchMessageOutcome(&msg, &ignored);
  }
  // More is left: the descriptor must stay readable for it.
  loop->queue().Wake();
  return ERROR_SUCCESS;
}

}  // namespace ketra::rt

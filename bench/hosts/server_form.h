// The real server window for the end-to-end figures: a TSForm1 on Qt's offscreen platform,
// driven through its buttons as a user would, with counts starting at 0 as at program start.
// It also notes when Edit1 last changed, so that a figure can say when a count became visible.
//
// Threads: main thread only (the form, its buttons and the counts are the main thread's).
// One at a time, like the program's own SForm1.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "SUnit1.h"
#include "classes/object.h"
#include "runtime/base/types.h"

namespace ketra::bench {

class ServerForm {
 public:
  ServerForm();
  // Free Msg Thread for a worker still held, then the form goes.
  ~ServerForm();
  ServerForm(const ServerForm&) = delete;
  ServerForm& operator=(const ServerForm&) = delete;

  // Create Msg Thread; returns once Edit3 shows the handle, which it returns.
  // Throws with the button's error message, or if Edit3 shows no handle.
  rt::HWND CreateMsgThread();
  // Free Msg Thread: returns once the worker has ended and is freed.
  void FreeMsgThread();

  // MsgCount1, and the number Edit1 shows (they must agree).
  std::int64_t Count1() const;
  std::int64_t Edit1Number() const;
  // CLOCK_MONOTONIC nanoseconds of Edit1's latest change.
  std::int64_t Edit1ChangedNs() const { return edit1ChangedNs_; }
  // The held worker's kernel thread id.
  pid_t WorkerThreadId() const;

 private:
  classes::TOwned<TSForm1> form_;
  std::int64_t edit1ChangedNs_ = 0;
  std::string error_;  // the message of a button handler that failed
};

}  // namespace ketra::bench

// A window as its own process sees it. The owner thread and handle never change; the procedure
// may be replaced from any thread of the process (SetWindowLong), so it is atomic.
#pragma once

#include <atomic>
#include <memory>

#include "runtime/monitor/monitor_list.h"
#include "runtime/base/types.h"

namespace ketra::rt {

class ThreadQueue;

struct Window {
  Window(HWND h, std::shared_ptr<ThreadQueue> q, DWORD tid, WNDPROC p)
      : hwnd(h), owner(std::move(q)), ownerThreadId(tid), proc(p) {}

  const HWND hwnd;
  const std::shared_ptr<ThreadQueue> owner;
  const DWORD ownerThreadId;
  std::atomic<WNDPROC> proc;
  std::atomic<bool> alive{true};  // false from the start of DestroyWindow on
  MonitorList monitors;           // who watches its messages
};

}  // namespace ketra::rt

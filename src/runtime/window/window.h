// A window as its own process sees it. The owner thread and handle never change; the procedure
// may be replaced from any thread of the process (SetWindowLong), so it is atomic.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/monitor/monitor_list.h"
#include "runtime/base/types.h"

namespace ketra::rt {

class ThreadQueue;

struct Window {
  Window(HWND h, std::shared_ptr<ThreadQueue> q, DWORD tid, WNDPROC p, std::string cls = {}, std::string text = {})
      : hwnd(h), owner(std::move(q)), ownerThreadId(tid), proc(p), className(std::move(cls)), title(std::move(text)) {}

  const HWND hwnd;
  const std::shared_ptr<ThreadQueue> owner;
  const DWORD ownerThreadId;
  std::atomic<WNDPROC> proc;
  std::atomic<bool> alive{true};  // false from the start of DestroyWindow on
  MonitorList monitors;           // who watches its messages
  const std::string className;
  // The title, which any thread of the process may change (SetWindowText) while others read it.
  std::mutex titleMu;
  std::string title;  // guarded by titleMu
};

}  // namespace ketra::rt

/* The classes and windows of <ketra/winmsg.h> from C99: a class registered and used by atom, a
 * window's creation messages, its user data, subclassing, WM_CLOSE through DefWindowProc, and the
 * class unregistered once the window is gone. Exits 0 when all of it holds, else prints what
 * failed and exits 1. */
#include <stdint.h>
#include <stdio.h>

#include <ketra/winmsg.h>

#include "c99_check.h"

static UINT seen[16];
static int seen_count;
static int create_param;

static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (seen_count < 16) seen[seen_count++] = msg;
  if (msg == WM_CREATE) {
    const CREATESTRUCT *cs = (const CREATESTRUCT *)(intptr_t)lparam;
    CHECK(cs->lpCreateParams == &create_param);
  }
  if (msg == WM_USER) return 7;
  return DefWindowProc(hwnd, msg, wparam, lparam);
}

static WNDPROC previous;

static LRESULT CALLBACK subclass_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_USER) return 8;
  return CallWindowProc(previous, hwnd, msg, wparam, lparam);
}

int main(void) {
  WNDCLASSEX wc = {0};
  ATOM atom;
  HWND hwnd;
  DWORD pid = 0;
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "C99Class";
  atom = RegisterClassEx(&wc);
  CHECK(atom != 0);

  hwnd = CreateWindowEx(0, MAKEINTATOM(atom), "c99", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, HWND_MESSAGE, NULL, wc.hInstance, &create_param);
  CHECK(hwnd != NULL);
  CHECK(seen_count == 2 && seen[0] == WM_NCCREATE && seen[1] == WM_CREATE);
  CHECK(IsWindow(hwnd));
  CHECK(GetWindowThreadProcessId(hwnd, &pid) == GetCurrentThreadId() && pid == GetCurrentProcessId());

  SetLastError(0);
  CHECK(SetWindowLongPtr(hwnd, GWLP_USERDATA, 42) == 0 && GetLastError() == 0);
  CHECK(GetWindowLongPtr(hwnd, GWLP_USERDATA) == 42);
  CHECK(GetWindowLongPtr(hwnd, 1000) == 0 && GetLastError() == ERROR_INVALID_INDEX);

  previous = (WNDPROC)(uintptr_t)SetWindowLongPtr(hwnd, GWLP_WNDPROC, (LONG_PTR)(uintptr_t)subclass_proc);
  CHECK(previous == window_proc);
  CHECK(SendMessage(hwnd, WM_USER, 0, 0) == 8);

  CHECK(!UnregisterClass("c99class", NULL) && GetLastError() == ERROR_CLASS_HAS_WINDOWS);
  SendMessage(hwnd, WM_CLOSE, 0, 0);
  CHECK(!IsWindow(hwnd));
  CHECK(seen[seen_count - 2] == WM_DESTROY && seen[seen_count - 1] == WM_NCDESTROY);
  CHECK(UnregisterClass("c99class", NULL));
  if (failures == 0) printf("the classes and windows of winmsg.h work from C99\n");
  return failures == 0 ? 0 : 1;
}

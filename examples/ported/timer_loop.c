/* Timers in a message loop: a window timer ticks three times in the window's procedure, then a
 * thread timer with a callback ticks twice, and the loop ends with the exit code of
 * PostQuitMessage.
 *   Run: ./timer_loop */
#include <ketra/winmsg.h>

#include <stdio.h>

#define WINDOW_TIMER_ID 7

static int windowTicks;
static int threadTicks;

static VOID CALLBACK ThreadTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
  (void)hwnd, (void)msg, (void)time;
  ++threadTicks;
  printf("thread timer: tick %d\n", threadTicks);
  if (threadTicks == 2) {
    KillTimer(NULL, id);
    PostQuitMessage(3);
  }
}

static LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == WINDOW_TIMER_ID) {
    ++windowTicks;
    printf("window timer %lu: tick %d\n", (unsigned long)wParam, windowTicks);
    if (windowTicks == 3) {
      KillTimer(hwnd, WINDOW_TIMER_ID);
      if (SetTimer(NULL, 0, 20, ThreadTimerProc) == 0) {
        printf("SetTimer failed: error %lu\n", (unsigned long)GetLastError());
        PostQuitMessage(1);
      }
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

int main(void) {
  WNDCLASS wc = {0};
  HWND hwnd;
  MSG msg;

  wc.lpfnWndProc = TimerWindowProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "PortedTimerWindow";
  if (!RegisterClass(&wc)) return 1;
  hwnd = CreateWindow(wc.lpszClassName, "timers", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
  if (hwnd == NULL) return 1;
  if (SetTimer(hwnd, WINDOW_TIMER_ID, 20, NULL) == 0) return 1;

  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  printf("quit with %lu\n", (unsigned long)msg.wParam);
  DestroyWindow(hwnd);
  return (int)msg.wParam;
}

/* A worker thread computes results and posts each one, allocated on the heap, to a message-only
 * window of the main thread, which prints and frees it. A last message says the worker is done.
 *   Run: ./worker_posts */
#include <ketra/winmsg.h>
#include "kernel32_threads.h"

#include <stdio.h>
#include <stdlib.h>

#define WM_APP_RESULT (WM_APP + 1)
#define WM_APP_DONE (WM_APP + 2)
#define RESULT_COUNT 5

struct result {
  int input;
  long square;
};

static DWORD WINAPI Worker(LPVOID parameter) {
  HWND window = (HWND)parameter;
  int i;
  for (i = 1; i <= RESULT_COUNT; ++i) {
    struct result *r = (struct result *)malloc(sizeof *r);
    if (r == NULL) break;
    r->input = i;
    r->square = (long)i * i;
    /* The window owns the result once it is posted; a failed post leaves it with us. */
    if (!PostMessage(window, WM_APP_RESULT, 0, (LPARAM)r)) {
      free(r);
      break;
    }
  }
  PostMessage(window, WM_APP_DONE, (WPARAM)(i - 1), 0);
  return 0;
}

static LRESULT CALLBACK ResultsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_APP_RESULT: {
      struct result *r = (struct result *)lParam;
      printf("%d squared is %ld\n", r->input, r->square);
      free(r);
      return 0;
    }
    case WM_APP_DONE:
      printf("the worker posted %lu results\n", (unsigned long)wParam);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

int main(void) {
  WNDCLASSEX wc = {0};
  HWND window;
  HANDLE worker;
  MSG msg;

  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ResultsProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "PortedResults";
  if (!RegisterClassEx(&wc)) return 1;
  window = CreateWindowEx(0, wc.lpszClassName, NULL, 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
  if (window == NULL) return 1;

  worker = CreateThread(NULL, 0, Worker, window, 0, NULL);
  if (worker == NULL) return 1;
  while (GetMessage(&msg, NULL, 0, 0) > 0) {
    DispatchMessage(&msg);
  }
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  DestroyWindow(window);
  return 0;
}

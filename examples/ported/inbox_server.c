/* A server window that other programs find by its class and title, and that takes strings and
 * buffers of numbers in WM_COPYDATA. It prints what it gets, and ends when it is asked to close.
 *   Run: ./inbox_server        then inbox_client (or ping_window) from another terminal */
#include <ketra/winmsg.h>

#include <stdio.h>

#define INBOX_CLASS "PortedInboxWindow"
#define INBOX_TITLE "Ported Inbox"

/* What dwData says the bytes are. */
#define INBOX_STRING 1
#define INBOX_NUMBERS 2

static LRESULT CALLBACK InboxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COPYDATA: {
      PCOPYDATASTRUCT cds = (PCOPYDATASTRUCT)lParam;
      if (cds->dwData == INBOX_STRING) {
        printf("string: %.*s\n", (int)cds->cbData, (const char *)cds->lpData);
      } else if (cds->dwData == INBOX_NUMBERS && cds->cbData % sizeof(DWORD) == 0) {
        const DWORD *numbers = (const DWORD *)cds->lpData;
        DWORD count = cds->cbData / sizeof(DWORD);
        DWORD sum = 0;
        DWORD i;
        for (i = 0; i < count; ++i) sum += numbers[i];
        printf("numbers: %lu, sum %lu\n", (unsigned long)count, (unsigned long)sum);
      } else {
        return FALSE;
      }
      fflush(stdout);
      return TRUE;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

int main(void) {
  HINSTANCE instance = GetModuleHandle(NULL);
  WNDCLASSEX wc = {0};
  HWND hwnd;
  MSG msg;
  BOOL got;

  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = InboxProc;
  wc.hInstance = instance;
  wc.lpszClassName = INBOX_CLASS;
  if (!RegisterClassEx(&wc)) {
    fprintf(stderr, "RegisterClassEx failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  hwnd = CreateWindowEx(0, INBOX_CLASS, INBOX_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, instance, NULL);
  if (hwnd == NULL) {
    fprintf(stderr, "CreateWindowEx failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  printf("ready\n");
  fflush(stdout);

  while ((got = GetMessage(&msg, NULL, 0, 0)) != 0) {
    if (got == -1) {
      fprintf(stderr, "GetMessage failed: error %lu\n", (unsigned long)GetLastError());
      return 1;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  printf("closed\n");
  return (int)msg.wParam;
}

/* Two programs that agree on a registered message: "listen" makes a window and prints every
 * announcement; "announce N" broadcasts the message N times, then a last one that tells every
 * listener to stop.
 *   Run: ./announce listen        then ./announce announce 3 from another terminal */
#include <ketra/winmsg.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define ANNOUNCE_NAME "PortedExample.Announcement"
#define LAST_ANNOUNCEMENT 0

static UINT announcement;

static LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == announcement && announcement != 0) {
    if (wParam == LAST_ANNOUNCEMENT) {
      printf("last announcement\n");
      DestroyWindow(hwnd);
    } else {
      printf("announcement %lu\n", (unsigned long)wParam);
    }
    fflush(stdout);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

static int Listen(void) {
  WNDCLASS wc;
  HWND hwnd;
  MSG msg;
  memset(&wc, 0, sizeof(wc));
  wc.lpfnWndProc = ListenerProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "PortedAnnouncementListener";
  if (!RegisterClass(&wc)) {
    fprintf(stderr, "RegisterClass failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  /* A top-level window: broadcasts never reach message-only ones. */
  hwnd = CreateWindow(wc.lpszClassName, "listener", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, wc.hInstance, NULL);
  if (hwnd == NULL) {
    fprintf(stderr, "CreateWindow failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  printf("listening\n");
  fflush(stdout);
  while (GetMessage(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return 0;
}

static int Announce(unsigned long count) {
  unsigned long i;
  for (i = 1; i <= count; ++i) {
    if (!PostMessage(HWND_BROADCAST, announcement, (WPARAM)i, 0)) {
      fprintf(stderr, "PostMessage failed: error %lu\n", (unsigned long)GetLastError());
      return 1;
    }
  }
  /* Posted too: a sent message would overtake the posted ones in each listener's queue. */
  if (!PostMessage(HWND_BROADCAST, announcement, LAST_ANNOUNCEMENT, 0)) {
    fprintf(stderr, "PostMessage failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  printf("announced %lu times\n", count);
  return 0;
}

int main(int argc, char **argv) {
  announcement = RegisterWindowMessage(ANNOUNCE_NAME);
  if (announcement == 0) {
    fprintf(stderr, "RegisterWindowMessage failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  if (argc == 2 && strcmp(argv[1], "listen") == 0) return Listen();
  if (argc == 3 && strcmp(argv[1], "announce") == 0) return Announce(strtoul(argv[2], NULL, 10));
  fprintf(stderr, "usage: %s listen | announce N\n", argv[0]);
  return 2;
}

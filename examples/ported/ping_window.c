/* Checks that a window answers: finds it by class, asks it with a bounded send whether it is
 * alive, and shows what a handle that names no window gives.
 *   Run: ./ping_window CLASS */
#include <ketra/winmsg.h>

#include <stdio.h>

static void Ping(HWND hwnd) {
  DWORD_PTR result = 0;
  if (!IsWindow(hwnd)) {
    printf("not a window\n");
  }
  if (SendMessageTimeout(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &result)) {
    printf("answered within 2 s: %lu\n", (unsigned long)result);
  } else if (GetLastError() == ERROR_TIMEOUT) {
    printf("no answer within 2 s\n");
  } else {
    printf("SendMessageTimeout failed: error %lu\n", (unsigned long)GetLastError());
  }
}

int main(int argc, char **argv) {
  HWND hwnd;
  DWORD pid = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: %s CLASS\n", argv[0]);
    return 2;
  }
  hwnd = FindWindow(argv[1], NULL);
  if (hwnd == NULL) {
    printf("no window of class %s\n", argv[1]);
    return 1;
  }
  if (GetWindowThreadProcessId(hwnd, &pid) == 0 || pid == 0) {
    fprintf(stderr, "GetWindowThreadProcessId failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  printf("found a window of class %s, process %lu\n", argv[1], (unsigned long)pid);
  Ping(hwnd);
  /* A handle no window has (handles are never reused at once; this one was never given). */
  Ping((HWND)(ULONG_PTR)0x7ffffff0);
  return 0;
}

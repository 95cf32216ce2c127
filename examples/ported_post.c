/* A client written for the platform's window messages, ported by one include: posts message
 * 0x0800 to a window on channel 2, then checks with a bounded send that it is still there.
 * Build: cc ported_post.c $(pkg-config --cflags --libs ketra)    Run: ./a.out HANDLE */
#include <ketra/winmsg.h>

#include <stdio.h>
#include <stdlib.h>

#define WM_COUNT 0x0800 /* the message the server counts, on channel WParam */

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s HANDLE\n", argv[0]);
    return 2;
  }
  HWND hwnd = (HWND)(uintptr_t)strtoul(argv[1], NULL, 10);
  if (!PostMessage(hwnd, WM_COUNT, 2, 0)) {
    fprintf(stderr, "PostMessage failed: error %u\n", (unsigned)GetLastError());
    return 1;
  }
  DWORD_PTR result = 0;
  if (!SendMessageTimeout(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) {
    fprintf(stderr, "SendMessageTimeout failed: error %u\n", (unsigned)GetLastError());
    return 1;
  }
  puts("posted");
  return 0;
}

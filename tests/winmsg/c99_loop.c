/* The porting header from C99: a window of this thread, its messages taken with PeekMessage and
 * GetMessage and run with DispatchMessage, the queue's status, a quit request, and the words for
 * an error in an allocated buffer. Exits 0 when all is as the header says, else 1 with words. */
#include <ketra/winmsg.h>

#include "c99_check.h"

#include <stdio.h>
#include <string.h>

static int64_t Triple(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  (void)user_data;
  (void)hwnd;
  (void)lparam;
  return msg == WM_APP ? (int64_t)(wparam * 3u) : 0;
}

int main(void) {
  uint32_t handle = 0;
  HWND hwnd;
  MSG msg;
  LPSTR text = NULL;
  DWORD length;

  if (ketra_window_create("C99", "", Triple, NULL, KETRA_WINDOW_MESSAGE_ONLY, &handle) != 0) {
    fprintf(stderr, "no window: %s\n", ketra_strerror(ketra_get_last_error()));
    return 1;
  }
  hwnd = (HWND)(uintptr_t)handle;

  CHECK(PostMessage(hwnd, WM_APP, 5, 0));
  CHECK(GetQueueStatus(QS_ALLINPUT) == ((QS_POSTMESSAGE << 16) | QS_POSTMESSAGE));
  CHECK(PeekMessage(&msg, hwnd, 0, 0, PM_NOREMOVE) && msg.message == WM_APP);
  CHECK(GetMessage(&msg, NULL, 0, 0) == 1 && msg.hwnd == hwnd && msg.wParam == 5u);
  CHECK(!TranslateMessage(&msg));
  CHECK(DispatchMessage(&msg) == 15);
  CHECK(!GetInputState());
  CHECK(!PeekMessage(&msg, NULL, 0, 0, PM_REMOVE));

  PostQuitMessage(6);
  CHECK(GetMessage(&msg, NULL, 0, 0) == 0 && msg.message == WM_QUIT && msg.wParam == 6u);

  length = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                         NULL, ERROR_INVALID_WINDOW_HANDLE, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                         (LPSTR)&text, 0, NULL);
  CHECK(length > 2 && text != NULL && strcmp(text + length - 2, "\r\n") == 0);
  CHECK(LocalFree(text) == NULL);

  ketra_window_destroy(handle);
  return failures == 0 ? 0 : 1;
}

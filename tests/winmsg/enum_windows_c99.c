/* EnumWindows from C99: a window is listed, a message-only one is not, lParam reaches the
 * callback, and a callback that answers FALSE stops the walk. Exits 0 when all of it holds, else
 * prints what failed and exits 1. */
#include <stdint.h>
#include <stdio.h>

#include <ketra/winmsg.h>

#include "c99_check.h"


/* What one walk saw of the two windows, and how many windows it was handed. */
struct walk {
  HWND ordinary;
  HWND message_only;
  int saw_ordinary;
  int saw_message_only;
  int calls;
  int stop_after; /* answer FALSE on this call (0: never) */
};

static BOOL CALLBACK note_window(HWND hwnd, LPARAM lparam) {
  struct walk *w = (struct walk *)(intptr_t)lparam;
  ++w->calls;
  if (hwnd == w->ordinary) ++w->saw_ordinary;
  if (hwnd == w->message_only) ++w->saw_message_only;
  return w->calls == w->stop_after ? FALSE : TRUE;
}

int main(void) {
  WNDCLASS wc = {0};
  struct walk all = {0};
  struct walk first = {0};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "C99Listed";
  CHECK(RegisterClass(&wc) != 0);
  all.ordinary = CreateWindow("C99Listed", "listed", 0, 0, 0, 0, 0, NULL, NULL, wc.hInstance, NULL);
  all.message_only = CreateWindow("C99Listed", "unlisted", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
  CHECK(all.ordinary != NULL && all.message_only != NULL);

  CHECK(EnumWindows(note_window, (LPARAM)(intptr_t)&all));
  CHECK(all.saw_ordinary == 1);
  CHECK(all.saw_message_only == 0);

  first.stop_after = 1;
  CHECK(!EnumWindows(note_window, (LPARAM)(intptr_t)&first));
  CHECK(first.calls == 1);

  SetLastError(ERROR_SUCCESS);
  CHECK(!EnumWindows(NULL, 0));
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);

  CHECK(DestroyWindow(all.ordinary));
  CHECK(DestroyWindow(all.message_only));
  return failures == 0 ? 0 : 1;
}

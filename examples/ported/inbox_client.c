/* Finds the inbox server by its class and title, sends it a string and a buffer of numbers in
 * WM_COPYDATA, then asks it to close.
 *   Run: ./inbox_client        while inbox_server runs */
#include <ketra/winmsg.h>

#include <stdio.h>
#include <string.h>

#define INBOX_CLASS "PortedInboxWindow"
#define INBOX_TITLE "Ported Inbox"
#define INBOX_STRING 1
#define INBOX_NUMBERS 2

static int SendCopy(HWND inbox, ULONG_PTR kind, const void *data, DWORD size) {
  COPYDATASTRUCT cds;
  LRESULT accepted;
  cds.dwData = kind;
  cds.cbData = size;
  cds.lpData = (PVOID)data;
  accepted = SendMessage(inbox, WM_COPYDATA, (WPARAM)NULL, (LPARAM)&cds);
  if (!accepted) {
    fprintf(stderr, "WM_COPYDATA was not accepted: error %lu\n", (unsigned long)GetLastError());
    return 0;
  }
  return 1;
}

int main(void) {
  static const char greeting[] = "hello from the client";
  DWORD numbers[5] = {1, 2, 3, 4, 5};
  HWND inbox = FindWindow(INBOX_CLASS, INBOX_TITLE);
  if (inbox == NULL) {
    fprintf(stderr, "no inbox window: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  if (!SendCopy(inbox, INBOX_STRING, greeting, (DWORD)strlen(greeting))) return 1;
  if (!SendCopy(inbox, INBOX_NUMBERS, numbers, (DWORD)sizeof(numbers))) return 1;
  puts("sent a string and 5 numbers");
  /* A posted WM_CLOSE: the server's DefWindowProc destroys its window. */
  if (!PostMessage(inbox, WM_CLOSE, 0, 0)) {
    fprintf(stderr, "PostMessage failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  return 0;
}

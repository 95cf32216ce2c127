/* The W forms from C99 built with UNICODE: the plain names and TEXT are wide, a title set wide
 * is found, read back whole and cut, the A forms see its UTF-8 bytes, a registered name gives
 * one number in either form, and a lone surrogate is refused. Compiled with -Wpedantic. */
#include <string.h>
#include <wchar.h>

#include <ketra/winmsg.h>

#include <stdio.h>

#ifndef UNICODE
#error "build this file with UNICODE defined"
#endif

#define CHECK(condition)                                                    \
  do {                                                                      \
    if (!(condition)) {                                                     \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      return 1;                                                             \
    }                                                                       \
  } while (0)

static int64_t answer_nothing(void *data, uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  (void)data;
  (void)hwnd;
  (void)msg;
  (void)wparam;
  (void)lparam;
  return 0;
}

int main(void) {
  static const TCHAR title[] = TEXT("Fen\xEAtre \x2713 \x1D11E");
  static const wchar_t lone_surrogate[] = {L'a', 0xD800, L'b', 0};
  TCHAR text[KETRA_WINDOW_NAME_MAX + 1];
  char bytes[KETRA_WINDOW_NAME_MAX + 1];
  uint32_t number = 0;
  HWND hwnd;
  UINT wide_msg;

  CHECK(sizeof title == 12 * sizeof(wchar_t));
  CHECK(sizeof(TEXT("ab")) == 3 * sizeof(wchar_t));

  CHECK(ketra_window_create("C99.Wide", "", answer_nothing, NULL, 0, &number) == 0);
  hwnd = KETRA_WINMSG_HANDLE_(number);

  CHECK(SetWindowText(hwnd, title));
  CHECK(FindWindow(TEXT("c99.wide"), title) == hwnd);
  CHECK(FindWindowEx(NULL, NULL, NULL, TEXT("FEN\xEATRE \x2713 \x1D11E")) == hwnd);
  CHECK(GetWindowText(hwnd, text, KETRA_WINDOW_NAME_MAX + 1) == 11 && wcscmp(text, title) == 0);
  CHECK(GetWindowText(hwnd, text, 5) == 4 && wcscmp(text, TEXT("Fen\xEA")) == 0);
  CHECK(GetWindowText(hwnd, text, 1) == 0 && text[0] == 0);
  CHECK(GetWindowTextA(hwnd, bytes, sizeof bytes) == 17 &&
        strcmp(bytes, "Fen\xC3\xAAtre \xE2\x9C\x93 \xF0\x9D\x84\x9E") == 0);

  wide_msg = RegisterWindowMessage(TEXT("C99.Wide.\xFC"));
  CHECK(wide_msg >= KETRA_REGISTERED_MESSAGE_FIRST && wide_msg == RegisterWindowMessageA("c99.WIDE.\xC3\xBC"));

  CHECK(!SetWindowText(hwnd, lone_surrogate) && GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  CHECK(FindWindow(NULL, lone_surrogate) == NULL && GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  CHECK(RegisterWindowMessage(lone_surrogate) == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  CHECK(GetWindowText(hwnd, text, KETRA_WINDOW_NAME_MAX + 1) == 11 && wcscmp(text, title) == 0);

  CHECK(ketra_window_destroy(number) == 0);
  puts("the W forms work from C99");
  return 0;
}

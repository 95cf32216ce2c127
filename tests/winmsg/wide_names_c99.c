/* The W forms from C99 built with UNICODE: the plain names and TEXT are wide, a title set wide
 * is found, read back whole and cut, the A forms see its UTF-8 bytes, a registered name gives
 * one number in either form, and a lone surrogate is refused. Then a class registered wide: its
 * window gets CREATESTRUCTW, runs a GetMessage loop until it is closed, and FormatMessage gives
 * wide words. Compiled with -Wpedantic. */
#include <string.h>
#include <wchar.h>

#include <ketra/winmsg.h>

#include <stdio.h>

#ifndef UNICODE
#error "build this file with UNICODE defined"
#endif

/* On failure this returns 1 from the enclosing function, so it fits only functions returning int
   where 0 means success. The condition runs exactly once, so calls with side effects can stand
   inside it. A failure in a helper is reported twice: at its own line, then at main's CHECK of the
   helper's result. */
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

/* What the wide window's procedure saw. */
static wchar_t created_title[KETRA_WINDOW_NAME_MAX + 1];
/* Neither counter is ever reset, so wide_window_and_loop gives its expected counts only on its
   first run in a process. */
static int creation_messages;
static int notes;

static LRESULT CALLBACK wide_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE || msg == WM_CREATE) {
    const CREATESTRUCT *cs = (const CREATESTRUCT *)(intptr_t)lParam;
    wcscpy(created_title, cs->lpszName);
    /* A class given by atom arrives as a number that fits in 16 bits, not as a string pointer.
       Anything larger leaves creation_messages short of the 2 the caller checks for. */
    if ((uintptr_t)cs->lpszClass > 0xFFFFu) return -1; /* made by its atom below */
    ++creation_messages;
  } else if (msg == WM_APP) {
    ++notes;
    return 0;
  } else if (msg == WM_DESTROY) {
    PostQuitMessage(5);
    return 0;
  }
  /* Creation messages fall through to here too. WM_CLOSE also ends here: the default procedure
     destroys the window, which brings WM_DESTROY and so the quit code 5. */
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

/* A wide class, its window and its loop; 0 on success. */
static int wide_window_and_loop(void) {
  static const wchar_t lone_surrogate[] = {L'a', 0xD800, L'b', 0};
  WNDCLASS wc;
  ATOM atom;
  HWND hwnd;
  MSG msg;
  BOOL got;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = wide_proc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = TEXT("C99.Wide.\x263A");
  atom = RegisterClass(&wc);
  CHECK(atom != 0);

  hwnd = CreateWindow(MAKEINTATOM(atom), TEXT("\x263A C99"), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, wc.hInstance, NULL);
  CHECK(hwnd != NULL && creation_messages == 2 && wcscmp(created_title, TEXT("\x263A C99")) == 0);
  /* E2 98 BA is U+263A in UTF-8. The class name differs from the registered one only in the case
     of its ASCII letters. */
  CHECK(FindWindowA("c99.wide.\xE2\x98\xBA", "\xE2\x98\xBA C99") == hwnd);
  CHECK(FindWindow(TEXT("C99.WIDE.\x263A"), NULL) == hwnd);

  /* Posted messages are taken out in order, so both notes are counted before the close destroys
     the window. */
  CHECK(PostMessage(hwnd, WM_APP, 0, 0) && PostMessage(hwnd, WM_APP, 0, 0) && PostMessage(hwnd, WM_CLOSE, 0, 0));
  while ((got = GetMessage(&msg, NULL, 0, 0)) != 0) {
    /* GetMessage returns -1 on an error, which the loop's != 0 test would take for a message. */
    CHECK(got != -1);
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  CHECK(msg.wParam == 5 && notes == 2 && !IsWindow(hwnd));

  /* The class outlives its window, so its name is still taken. */
  CHECK(RegisterClass(&wc) == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  wc.lpszClassName = lone_surrogate;
  CHECK(RegisterClass(&wc) == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  CHECK(CreateWindow(lone_surrogate, TEXT(""), 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL) == NULL &&
        GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  CHECK(UnregisterClass(TEXT("c99.WIDE.\x263A"), NULL));
  return 0;
}

/* FormatMessage's wide words, into a buffer and allocated; 0 on success. */
static int wide_words(void) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  char narrow[128];
  TCHAR text[128];
  LPTSTR allocated = NULL;
  DWORD length;
  DWORD i;
  length = FormatMessageA(flags, NULL, ERROR_TIMEOUT, 0, narrow, sizeof narrow, NULL);
  CHECK(length > 2);
  CHECK(FormatMessage(flags, NULL, ERROR_TIMEOUT, 0, text, 128, NULL) == length);
  /* The bound includes the terminator. Widening each byte by a cast gives the right character only
     while the text is ASCII. */
  for (i = 0; i <= length; ++i) CHECK(text[i] == (wchar_t)narrow[i]);
  CHECK(text[length - 2] == L'\r' && text[length - 1] == L'\n');
  /* A buffer of length characters holds the words but not their terminator, so the call fails
     instead of cutting the text. */
  CHECK(FormatMessage(flags, NULL, ERROR_TIMEOUT, 0, text, length, NULL) == 0 &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  /* With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer to
     fill in, hence the cast. The size is then only a minimum, and the caller frees the result with
     LocalFree. */
  CHECK(FormatMessage(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, NULL, ERROR_TIMEOUT, 0, (LPTSTR)(void *)&allocated, 0,
                      NULL) == length);
  CHECK(allocated != NULL && wcsncmp(allocated, text, length + 1) == 0);
  CHECK(LocalFree(allocated) == NULL);
  return 0;
}

int main(void) {
  static const TCHAR title[] = TEXT("Fen\xEAtre \x2713 \x1D11E");
  /* Spelled as an array because in a string literal the b after \xD800 would be read as one more
     hex digit. */
  static const wchar_t lone_surrogate[] = {L'a', 0xD800, L'b', 0};
  TCHAR text[KETRA_WINDOW_NAME_MAX + 1];
  char bytes[KETRA_WINDOW_NAME_MAX + 1];
  uint32_t number = 0;
  HWND hwnd;
  UINT wide_msg;

  /* Seven letters, two spaces, the check mark and the clef make 11 characters, plus the
     terminator. The clef takes one element because wchar_t is wide enough for it here. */
  CHECK(sizeof title == 12 * sizeof(wchar_t));
  CHECK(sizeof(TEXT("ab")) == 3 * sizeof(wchar_t));

  CHECK(ketra_window_create("C99.Wide", "", answer_nothing, NULL, 0, &number) == 0);
  hwnd = KETRA_WINMSG_HANDLE_(number);

  CHECK(SetWindowText(hwnd, title));
  CHECK(FindWindow(TEXT("c99.wide"), title) == hwnd);
  CHECK(FindWindowEx(NULL, NULL, NULL, TEXT("FEN\xEATRE \x2713 \x1D11E")) == hwnd);
  CHECK(GetWindowText(hwnd, text, KETRA_WINDOW_NAME_MAX + 1) == 11 && wcscmp(text, title) == 0);
  /* The count includes the terminator, so 5 leaves room for four characters, and 1 in the next
     check for none. */
  CHECK(GetWindowText(hwnd, text, 5) == 4 && wcscmp(text, TEXT("Fen\xEA")) == 0);
  CHECK(GetWindowText(hwnd, text, 1) == 0 && text[0] == 0);
  /* In UTF-8 the 11 characters take 17 bytes: eight of them are ASCII, and the other three take 2,
     3 and 4 bytes. */
  CHECK(GetWindowTextA(hwnd, bytes, sizeof bytes) == 17 &&
        strcmp(bytes, "Fen\xC3\xAAtre \xE2\x9C\x93 \xF0\x9D\x84\x9E") == 0);

  wide_msg = RegisterWindowMessage(TEXT("C99.Wide.\xFC"));
  CHECK(wide_msg >= KETRA_REGISTERED_MESSAGE_FIRST && wide_msg == RegisterWindowMessageA("c99.WIDE.\xC3\xBC"));

  CHECK(!SetWindowText(hwnd, lone_surrogate) && GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  CHECK(FindWindow(NULL, lone_surrogate) == NULL && GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  CHECK(RegisterWindowMessage(lone_surrogate) == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  /* The refused SetWindowText above must have left the earlier title whole. */
  CHECK(GetWindowText(hwnd, text, KETRA_WINDOW_NAME_MAX + 1) == 11 && wcscmp(text, title) == 0);

  CHECK(ketra_window_destroy(number) == 0);
  CHECK(wide_window_and_loop() == 0);
  CHECK(wide_words() == 0);
  puts("the W forms work from C99");
  return 0;
}

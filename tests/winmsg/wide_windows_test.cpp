// Window classes, windows, the message loop and FormatMessage built with UNICODE, as a ported wide
// program is: a class registered wide gives its windows CREATESTRUCTW, one registered narrow
// CREATESTRUCTA, whichever CreateWindowEx made them; wide names meet the A forms in UTF-8; names
// without a UTF-8 form are refused; the classic loop runs on a thread of its own.
#ifndef UNICODE
#error "this file checks the W forms under their plain names: build it with UNICODE defined"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <ketra/winmsg.h>

#include "support/bounded_wait.h"

// With UNICODE, the plain names of structs and calls are the W ones.
static_assert(std::is_same_v<WNDCLASS, WNDCLASSW>);
static_assert(std::is_same_v<WNDCLASSEX, WNDCLASSEXW>);
static_assert(std::is_same_v<LPWNDCLASSEX, WNDCLASSEXW*>);
static_assert(std::is_same_v<CREATESTRUCT, CREATESTRUCTW>);
static_assert(std::is_same_v<LPCREATESTRUCT, CREATESTRUCTW*>);
// The atom macro yields a wide pointer here, so an atom for an A form has to be cast by hand, as
// the narrow atom case below does.
static_assert(std::is_same_v<decltype(MAKEINTATOM(1)), LPWSTR>);
// Comparing pointer types is enough to tell the forms apart, because the A and W calls take
// different structs or character types.
static_assert(std::is_same_v<decltype(&RegisterClassEx), decltype(&RegisterClassExW)>);
static_assert(std::is_same_v<decltype(&CreateWindowEx), decltype(&CreateWindowExW)>);
static_assert(std::is_same_v<decltype(&UnregisterClass), decltype(&UnregisterClassW)>);
static_assert(std::is_same_v<decltype(&GetModuleHandle), decltype(&GetModuleHandleW)>);
static_assert(std::is_same_v<decltype(&FormatMessage), decltype(&FormatMessageW)>);

namespace {

using ketra::test::Await;
using ketra::test::Join;

// What the creation messages pointed to, copied during the call, in the form the window got.
struct Creation {
  UINT msg;
  // When this is true both class strings stay empty, since an atom is a number in the pointer's
  // place and cannot be read as text.
  bool classIsAtom;
  // One pair is filled for each message, chosen by tWideProc; the other pair stays empty.
  std::wstring wideName, wideClass;     // from a CREATESTRUCTW
  std::string narrowName, narrowClass;  // from a CREATESTRUCTA
  LPVOID params;
};
// The creation messages run on the thread that calls CreateWindow, so a list per thread needs no
// lock and the test can read it as soon as the call returns.
thread_local std::vector<Creation> tCreations;
// Has to match the form of the class before a window is created. With the wrong value the
// procedure would read narrow text through a wide pointer, or the reverse.
thread_local bool tWideProc = true;  // which struct the procedure reads

// Copies the strings while the message is being handled, because the struct and its pointers are
// lent for the call only. DefWindowProc then gives the answer, so creation goes on as it would
// without the recording.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE || msg == WM_CREATE) {
    Creation c{msg, false, {}, {}, {}, {}, nullptr};
    if (tWideProc) {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // An atom has 16 bits, so a value up to 0xFFFF is an atom and anything larger is a pointer
      // to a name.
      c.classIsAtom = reinterpret_cast<uintptr_t>(cs->lpszClass) <= 0xFFFF;
      // A string cannot be built from a null pointer, so a missing name is recorded as visible
      // text that matches no title used here.
      c.wideName = cs->lpszName != nullptr ? cs->lpszName : L"(null)";
      if (!c.classIsAtom) c.wideClass = cs->lpszClass;
      c.params = cs->lpCreateParams;
    } else {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      c.classIsAtom = reinterpret_cast<uintptr_t>(cs->lpszClass) <= 0xFFFF;
      c.narrowName = cs->lpszName != nullptr ? cs->lpszName : "(null)";
      if (!c.classIsAtom) c.narrowClass = cs->lpszClass;
      c.params = cs->lpCreateParams;
    }
    tCreations.push_back(c);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Eleven characters: seven in the first word, two spaces and two symbols. In UTF-8 they take 8 + 1
// + 3 + 1 + 4 = 17 bytes, so a count of bytes cannot pass for a count of characters.
constexpr const wchar_t* kTitle = L"Fen\xEAtre \x2713 \x1D11E";
constexpr const char* kTitleUtf8 = "Fen\xC3\xAAtre \xE2\x9C\x93 \xF0\x9D\x84\x9E";
constexpr const wchar_t* kWideClass = L"Wide.Kl\xE4sse.W";
constexpr const char* kWideClassUtf8 = "Wide.Kl\xC3\xA4sse.W";
// Differs from the wide class in its last letter, because both forms share one table of names and
// both classes are registered at the same time.
constexpr const wchar_t* kNarrowClass = L"Wide.Kl\xE4sse.A";
constexpr const char* kNarrowClassUtf8 = "Wide.Kl\xC3\xA4sse.A";

// Gives each test one class registered wide and one registered narrow, both with the same
// procedure. A test has to destroy its windows, or unregistering the classes at the end fails.
class WideWindows : public testing::Test {
 protected:
  void SetUp() override {
    tCreations.clear();
    WNDCLASSEX wide{};
    // The size is checked on registration; left at 0 it is refused with ERROR_INVALID_PARAMETER.
    wide.cbSize = sizeof wide;
    wide.lpfnWndProc = RecordingProc;
    wide.hInstance = GetModuleHandle(nullptr);
    wide.lpszClassName = kWideClass;
    wideAtom_ = RegisterClassEx(&wide);
    ASSERT_NE(wideAtom_, 0) << GetLastError();
    WNDCLASSA narrow{};
    narrow.lpfnWndProc = RecordingProc;
    narrow.lpszClassName = kNarrowClassUtf8;
    narrowAtom_ = RegisterClassA(&narrow);
    ASSERT_NE(narrowAtom_, 0) << GetLastError();
  }
  // The wide class was registered with the program's instance and the narrow one with none, yet a
  // null instance removes both.
  void TearDown() override {
    // Either form unregisters a class of either form, by its name in that form.
    EXPECT_TRUE(UnregisterClassA(kWideClassUtf8, nullptr)) << GetLastError();
    EXPECT_TRUE(UnregisterClass(kNarrowClass, nullptr)) << GetLastError();
  }
  ATOM wideAtom_ = 0;
  ATOM narrowAtom_ = 0;
};

TEST_F(WideWindows, AWideWindowWithANonAsciiTitleIsFoundInBothForms) {
  int params = 0;
  const HWND hwnd = CreateWindowEx(0, kWideClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandle(nullptr), &params);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  EXPECT_EQ(FindWindow(kWideClass, kTitle), hwnd);
  // Case is ignored for ASCII letters only, so the accented letters keep the code they were
  // registered with while the letters around them change.
  EXPECT_EQ(FindWindowW(L"WIDE.KL\xE4SSE.w", L"FEN\xEATRE \x2713 \x1D11E"), hwnd) << "ASCII letters in any case";
  EXPECT_EQ(FindWindowA(kWideClassUtf8, kTitleUtf8), hwnd);
  // One more than the longest name, for the terminator. The A form counts its buffer in bytes, the
  // W form below in characters, hence std::size there and not sizeof.
  char bytes[KETRA_WINDOW_NAME_MAX + 1];
  // The result leaves out the terminator: 17 bytes here, 11 characters from the W form.
  EXPECT_EQ(GetWindowTextA(hwnd, bytes, static_cast<int>(sizeof bytes)), static_cast<int>(std::strlen(kTitleUtf8)));
  EXPECT_STREQ(bytes, kTitleUtf8);
  wchar_t text[KETRA_WINDOW_NAME_MAX + 1];
  EXPECT_EQ(GetWindowText(hwnd, text, static_cast<int>(std::size(text))), 11);
  EXPECT_STREQ(text, kTitle);
  EXPECT_TRUE(DestroyWindow(hwnd));
  // The title and class no longer lead to the window once DestroyWindow has returned.
  EXPECT_EQ(FindWindowA(kWideClassUtf8, kTitleUtf8), nullptr);
}

// The class's form decides the struct, whichever CreateWindowEx made the window and however it
// named the class; the strings are the window's names in that form.
TEST_F(WideWindows, TheCreationMessagesCarryTheStructOfTheClasssForm) {
  // Says both which form of CreateWindowEx is called and whether the class is given by name or by
  // atom.
  enum class By { kWideName, kNarrowName, kWideAtom, kNarrowAtom };
  struct Case {
    const char* what;
    bool wideClass;
    By by;
  } const cases[] = {
      {"W class, CreateWindowExW", true, By::kWideName},   {"W class, CreateWindowExA", true, By::kNarrowName},
      {"W class, W atom", true, By::kWideAtom},            {"W class, A atom", true, By::kNarrowAtom},
      {"A class, CreateWindowExW", false, By::kWideName},  {"A class, CreateWindowExA", false, By::kNarrowName},
      {"A class, W atom", false, By::kWideAtom},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // SetUp runs once for the whole test, so each case starts its own list; the check for exactly
    // two messages depends on it.
    tCreations.clear();
    // Set before the window is made, because the procedure reads it during the create call.
    tWideProc = k.wideClass;
    const ATOM atom = k.wideClass ? wideAtom_ : narrowAtom_;
    int params = 0;
    HWND hwnd = nullptr;
    switch (k.by) {
      case By::kWideName:
        hwnd = CreateWindowExW(0, k.wideClass ? kWideClass : kNarrowClass, kTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, &params);
        break;
      case By::kNarrowName:
        hwnd = CreateWindowExA(0, k.wideClass ? kWideClassUtf8 : kNarrowClassUtf8, kTitleUtf8, 0, 0, 0, 0, 0,
                               HWND_MESSAGE, nullptr, nullptr, &params);
        break;
      case By::kWideAtom:
        hwnd = CreateWindowW(MAKEINTATOM(atom), kTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, &params);
        break;
      case By::kNarrowAtom:
        // The atom is widened to the size of a pointer first and then cast, because MAKEINTATOM
        // gives an LPWSTR under UNICODE and the A form takes an LPCSTR.
        hwnd = CreateWindowA(reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(atom)), kTitleUtf8, 0, 0, 0, 0, 0,
                             HWND_MESSAGE, nullptr, nullptr, &params);
        break;
    }
    ASSERT_NE(hwnd, nullptr) << GetLastError();
    // Stops the test here unless both messages came, since the loop below indexes two entries.
    ASSERT_EQ(tCreations.size(), 2u);
    const bool byAtom = k.by == By::kWideAtom || k.by == By::kNarrowAtom;
    for (std::size_t i = 0; i < 2; ++i) {
      const Creation& c = tCreations[i];
      EXPECT_EQ(c.msg, i == 0 ? WM_NCCREATE : WM_CREATE);
      EXPECT_EQ(c.params, &params);
      // The struct names the class the way the caller did: an atom arrives as an atom, a name as a
      // name.
      EXPECT_EQ(c.classIsAtom, byAtom);
      // The expected text depends on the class alone. A wide class created through CreateWindowExA
      // with the UTF-8 title must still see the wide title, so the library has to convert it.
      if (k.wideClass) {
        EXPECT_EQ(c.wideName, kTitle);
        if (!byAtom) {
          EXPECT_EQ(c.wideClass, kWideClass);
        }
      } else {
        EXPECT_EQ(c.narrowName, kTitleUtf8);
        if (!byAtom) {
          EXPECT_EQ(c.narrowClass, kNarrowClassUtf8);
        }
      }
    }
    wchar_t text[KETRA_WINDOW_NAME_MAX + 1];
    EXPECT_EQ(GetWindowText(hwnd, text, static_cast<int>(std::size(text))), 11);
    EXPECT_STREQ(text, kTitle);
    // Each window goes before the next case, so that none is left to keep its class from being
    // unregistered.
    EXPECT_TRUE(DestroyWindow(hwnd)) << GetLastError();
  }
  // SetUp does not reset this flag, and the other tests create windows of the wide class.
  tWideProc = true;
}

// A name without a UTF-8 form, or too long for any class, is refused by every call that takes
// one, and nothing is made or removed.
TEST_F(WideWindows, NamesWithoutAUtf8FormOrTooLongAreRefused) {
  // Written out as an array with its own terminator, because a literal may not spell a surrogate
  // or a value beyond Unicode.
  static const wchar_t loneSurrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  static const wchar_t beyondUnicode[] = {L'a', static_cast<wchar_t>(0x110000), 0};
  // 128 two-byte characters: 256 bytes of UTF-8, one more than a name may have.
  const std::wstring tooLong(128, L'\xE9');
  struct Case {
    const char* what;
    const wchar_t* name;
    // The calls differ on the long name only. A malformed name fails at its conversion in all
    // three. The long one converts, so registering refuses its length, while creating and
    // unregistering look it up and find no such class.
    DWORD registerError, createError, unregisterError;
  } const cases[] = {
      {"a lone surrogate", loneSurrogate, ERROR_NO_UNICODE_TRANSLATION, ERROR_NO_UNICODE_TRANSLATION,
       ERROR_NO_UNICODE_TRANSLATION},
      {"beyond U+10FFFF", beyondUnicode, ERROR_NO_UNICODE_TRANSLATION, ERROR_NO_UNICODE_TRANSLATION,
       ERROR_NO_UNICODE_TRANSLATION},
      {"256 bytes of UTF-8", tooLong.c_str(), ERROR_INVALID_PARAMETER, ERROR_CANNOT_FIND_WND_CLASS,
       ERROR_CLASS_DOES_NOT_EXIST},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = k.name;
    // Cleared before each call, so the error read afterwards was set by that call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(GetLastError(), k.registerError);
    SetLastError(ERROR_SUCCESS);
    // The empty title is valid, so the class name is the one reason for refusal.
    EXPECT_EQ(CreateWindow(k.name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), k.createError);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(UnregisterClass(k.name, nullptr));
    EXPECT_EQ(GetLastError(), k.unregisterError);
    // As a title: refused before any window is made, so the class has none to keep it.
    tCreations.clear();
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateWindow(kWideClass, k.name, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr), nullptr);
    // The long row is told by its pointer, which stays the same because the string is not changed
    // after the table is built.
    EXPECT_EQ(GetLastError(), k.name == tooLong.c_str() ? ERROR_INVALID_PARAMETER : ERROR_NO_UNICODE_TRANSLATION);
    // The procedure got no creation message, so the title was refused before the window existed.
    EXPECT_TRUE(tCreations.empty());
  }
  WNDCLASSEXW wrongSize{};  // cbSize left 0
  // Procedure and name are filled in as usual, which leaves the size as the reason for the
  // refusal.
  wrongSize.lpfnWndProc = RecordingProc;
  wrongSize.lpszClassName = L"Wide.WrongSize";
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(RegisterClassExW(&wrongSize), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A class of the same name in either form already exists.
  WNDCLASS again{};
  again.lpfnWndProc = RecordingProc;
  // This is the class that SetUp registered through the A form, spelled wide and in capitals. The
  // clash shows that both forms share one table and that it ignores ASCII case.
  again.lpszClassName = L"WIDE.KL\xE4SSE.A";
  EXPECT_EQ(RegisterClass(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

// The loop every program for the platform has, with the plain names under UNICODE, on a thread
// that owns a wide window; another thread posts to it and closes it.
TEST(WideMessageLoop, TheClassicLoopRunsAWideWindowUntilItIsClosed) {
  struct Seen {
    std::vector<WPARAM> posted;
  };
  // The window procedure has to be a plain function pointer, so the lambda captures nothing and
  // reaches the record through this pointer. It is null on each thread until that thread sets it.
  static thread_local Seen* tSeen = nullptr;
  constexpr UINT kNote = WM_APP + 1;
  const auto proc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == kNote) {
      tSeen->posted.push_back(wParam);
      return 0;
    }
    if (msg == WM_DESTROY) {
      // The 7 becomes the wParam of WM_QUIT, which ends the loop and is read back as the exit
      // code.
      PostQuitMessage(7);
      return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  };
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = L"Wide.Loop.\x263A";
  ASSERT_NE(RegisterClass(&wc), 0) << GetLastError();

  // Carries the handle from the owner's thread to the test's, which cannot post anything before it
  // has one.
  std::promise<HWND> made;
  Seen seen;
  WPARAM exitCode = 0;
  // The thread works on the test's locals by reference, so it has to be joined before they go out
  // of scope.
  std::thread owner([&] {
    tSeen = &seen;
    const HWND hwnd = CreateWindow(wc.lpszClassName, L"\x263A loop", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    // Set even when creation failed, so the waiting side gets a null handle at once and does not
    // wait for its time limit.
    made.set_value(hwnd);
    if (hwnd == nullptr) return;
    MSG msg;
    BOOL got;
    // GetMessage gives 0 for WM_QUIT and -1 for an error. The test against 0 lets -1 through, so
    // the body has to break on it or the loop would spin.
    while ((got = GetMessage(&msg, nullptr, 0, 0)) != 0) {
      if (got == -1) break;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // After a normal end msg still holds the WM_QUIT message, so its wParam is the code given to
    // PostQuitMessage.
    exitCode = msg.wParam;
  });
  const HWND hwnd = Await(made.get_future(), "the owner's window");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(FindWindowA("wide.loop.\xE2\x98\xBA", "\xE2\x98\xBA loop"), hwnd);
  // The notes are posted ahead of WM_CLOSE to the same queue and come out in that order, so all
  // three are handled before the window is destroyed.
  for (WPARAM i = 1; i <= 3; ++i) EXPECT_TRUE(PostMessage(hwnd, kNote, i, 0)) << GetLastError();
  EXPECT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0)) << GetLastError();
  // Joining comes before the checks, because exitCode and seen are written by the owner's thread
  // without a lock.
  Join(owner, "the owner's loop");
  EXPECT_EQ(exitCode, 7u);
  EXPECT_EQ(seen.posted, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_FALSE(IsWindow(hwnd)) << "WM_CLOSE destroyed it";
  EXPECT_TRUE(UnregisterClass(wc.lpszClassName, nullptr)) << GetLastError();
}

// The words of an error number, wide: the A form's words, one wchar_t per character, "\r\n" ended.
TEST(WideFormatMessage, TheWordsAreTheAFormsInABufferAndAllocated) {
  const DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_TIMEOUT, ERROR_CLASS_ALREADY_EXISTS}) {
    SCOPED_TRACE("error " + std::to_string(error));
    char narrow[256];
    const DWORD bytes = FormatMessageA(kFlags, nullptr, error, 0, narrow, sizeof narrow, nullptr);
    // Guarantees at least three characters, so that taking off the last two below cannot go under
    // zero.
    ASSERT_GT(bytes, 2u) << GetLastError();
    // Widens byte by byte, which gives the right characters only as long as the text is ASCII.
    const std::wstring expected(narrow, narrow + bytes);  // ketra's words are ASCII
    ASSERT_EQ(expected.substr(expected.size() - 2), L"\r\n");

    wchar_t text[256];
    EXPECT_EQ(FormatMessage(kFlags, nullptr, error, 0, text, static_cast<DWORD>(std::size(text)), nullptr), bytes);
    EXPECT_EQ(std::wstring(text), expected);
    // Exactly the room it needs, and one character less.
    EXPECT_EQ(FormatMessage(kFlags, nullptr, error, 0, text, bytes + 1, nullptr), bytes);
    // Fills the buffer with a mark that shows whether the failing call below wrote to it.
    std::wmemset(text, L'#', std::size(text));
    SetLastError(ERROR_SUCCESS);
    // The size counts the terminator but the result does not, so a message of bytes characters
    // needs bytes + 1 and this call is one short.
    EXPECT_EQ(FormatMessage(kFlags, nullptr, error, 0, text, bytes, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(text[0], L'#') << "nothing written when it does not fit";

    // With the allocate flag the buffer argument is really the address of this pointer, hence the
    // cast. The call stores its own buffer there, and the caller has to release it with LocalFree.
    LPWSTR allocated = nullptr;
    EXPECT_EQ(FormatMessage(kFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, error, 0,
                            reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
              bytes);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::wstring(allocated), expected);
    // LocalFree gives null when it succeeds.
    EXPECT_EQ(LocalFree(allocated), nullptr);

    // A line width: the words alone.
    EXPECT_EQ(FormatMessage(kFlags | 80u, nullptr, error, 0, text, static_cast<DWORD>(std::size(text)), nullptr),
              bytes - 2);
    EXPECT_EQ(std::wstring(text), expected.substr(0, expected.size() - 2));
  }
}

TEST(WideFormatMessage, FailuresAreTheAForms) {
  wchar_t text[64];
  struct Case {
    const char* what;
    DWORD flags, id, language;
    LPWSTR buffer;
    DWORD error;
  } const cases[] = {
      {"a number without words", FORMAT_MESSAGE_FROM_SYSTEM, 0xFFFFFFF0u, 0, text, ERROR_MR_MID_NOT_FOUND},
      {"a language other than English", FORMAT_MESSAGE_FROM_SYSTEM, ERROR_TIMEOUT, MAKELANGID(0x07, 0x01), text,
       ERROR_RESOURCE_LANG_NOT_FOUND},
      {"from a string", FORMAT_MESSAGE_FROM_STRING, ERROR_TIMEOUT, 0, text, ERROR_INVALID_PARAMETER},
      {"no buffer", FORMAT_MESSAGE_FROM_SYSTEM, ERROR_TIMEOUT, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"no buffer to allocate to", FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, ERROR_TIMEOUT, 0,
       nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetLastError(ERROR_SUCCESS);
    // The size passed is 64 even where the buffer is null, so those rows fail for the missing
    // pointer and not for the size.
    EXPECT_EQ(FormatMessage(k.flags, nullptr, k.id, k.language, k.buffer, static_cast<DWORD>(std::size(text)), nullptr),
              0u);
    EXPECT_EQ(GetLastError(), k.error);
  }
}

}  // namespace

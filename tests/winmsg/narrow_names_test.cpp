// Without UNICODE the plain names are the A forms and TEXT is narrow, so a program written for
// char strings builds unchanged; the W forms are there all the same and read what the A forms set.
#ifdef UNICODE
#error "this file checks the plain names of a program built without UNICODE"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include <ketra/winmsg.h>

static_assert(std::is_same_v<TCHAR, char>);
static_assert(std::is_same_v<LPCTSTR, const char*>);
static_assert(std::is_same_v<decltype(TEXT("ab")), const char(&)[3]>);
static_assert(std::is_same_v<decltype(&FindWindow), decltype(&FindWindowA)>);
static_assert(std::is_same_v<decltype(&GetWindowText), int (*)(HWND, LPSTR, int)>);
static_assert(std::is_same_v<decltype(&RegisterWindowMessage), UINT (*)(LPCSTR)>);

namespace {

TEST(NarrowNames, PlainNamesTakeUtf8AndTheWFormsSeeTheSameCharacters) {
  std::uint32_t number = 0;
  ASSERT_EQ(ketra_window_create("Narrow.Class", "", [](void*, std::uint32_t, std::uint32_t, std::uint64_t,
                                                       std::int64_t) { return std::int64_t{0}; },
                                nullptr, 0, &number),
            KETRA_OK);
  const HWND hwnd = KETRA_WINMSG_HANDLE_(number);

  ASSERT_TRUE(SetWindowText(hwnd, TEXT("caf\xC3\xA9 \xF0\x9D\x84\x9E")));
  wchar_t wide[8];
  EXPECT_EQ(GetWindowTextW(hwnd, wide, 8), 6);
  EXPECT_EQ(std::wstring(wide), L"caf\xE9 \x1D11E");
  EXPECT_EQ(FindWindowW(L"NARROW.CLASS", L"caf\xE9 \x1D11E"), hwnd);
  EXPECT_EQ(FindWindow("narrow.class", "CAF\xC3\xA9 \xF0\x9D\x84\x9E"), hwnd);

  ASSERT_TRUE(SetWindowTextW(hwnd, L"\x2713"));
  char narrow[8];
  EXPECT_EQ(GetWindowText(hwnd, narrow, sizeof narrow), 3) << "three bytes of UTF-8";
  EXPECT_EQ(std::string(narrow), "\xE2\x9C\x93");

  EXPECT_EQ(RegisterWindowMessage("Narrow.\xC3\xBC"), RegisterWindowMessageW(L"NARROW.\xFC"));
  EXPECT_EQ(ketra_window_destroy(number), KETRA_OK);
}

}  // namespace

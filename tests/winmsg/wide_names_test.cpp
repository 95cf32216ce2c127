// The W forms, built with UNICODE as a ported wide program is: titles set with SetWindowTextW are
// found with FindWindowW and read with GetWindowTextW, and the A forms see the same UTF-8 bytes,
// both for a window of this process and for one owned by this program started again as a child.
// Windows are made with ketra_window_create, which stands in for the platform's window creation.
#ifndef UNICODE
#error "this file checks the W forms under their plain names: build it with UNICODE defined"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <ketra/winmsg.h>

#include "support/child_process.h"
#include "support/generous_bound.h"
#include "support/private_runtime_dir.h"
#include "wide_titles.h"

// With UNICODE, the plain names and TEXT are the wide ones.
static_assert(std::is_same_v<TCHAR, wchar_t>);
static_assert(std::is_same_v<LPCTSTR, const wchar_t*>);
static_assert(std::is_same_v<decltype(TEXT("ab")), const wchar_t(&)[3]>);
static_assert(std::is_same_v<decltype(&FindWindow), decltype(&FindWindowW)>);
static_assert(std::is_same_v<decltype(&GetWindowText), int (*)(HWND, LPWSTR, int)>);

namespace {

using ketra::test::ChildProcess;
using ketra::test::In;
using ketra::test::kGenerous;
using ketra::test::WideMessageNames;
using ketra::test::WideName;
using ketra::test::WideTitles;

constexpr const char* kOwnerFlag = "--wide-owner";
// Sent to the child's window: wParam indexes WideTitles(); it answers SetWindowTextW's error (0: set).
constexpr UINT kSetTitle = WM_USER + 1;
// Sent to the child's window: wParam indexes WideMessageNames(); it answers RegisterWindowMessageW's
// number, or minus its error.
constexpr UINT kRegister = WM_USER + 2;

DWORD SetTitleHere(HWND hwnd, std::size_t index) {
  return SetWindowText(hwnd, WideTitles().at(index).wide.c_str()) ? ERROR_SUCCESS : GetLastError();
}

std::int64_t RegisterHere(std::size_t index) {
  const UINT msg = RegisterWindowMessage(WideMessageNames().at(index).wide.c_str());
  return msg != 0 ? std::int64_t{msg} : -std::int64_t{GetLastError()};
}

// ---- the child: one window, retitled and registering names as it is told -----------------------

std::int64_t OwnerProc(void*, std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam, std::int64_t) {
  if (msg == kSetTitle) return SetTitleHere(KETRA_WINMSG_HANDLE_(hwnd), static_cast<std::size_t>(wparam));
  if (msg == kRegister) return RegisterHere(static_cast<std::size_t>(wparam));
  return 0;
}

// argv: CLASS (UTF-8). Prints "handle H" and runs the window's loop until stdin ends.
int OwnerMain(int argc, char** argv) {
  if (argc < 3) return 3;
  std::uint32_t hwnd = 0;
  if (const int error = ketra_window_create(argv[2], "", OwnerProc, nullptr, 0, &hwnd); error != KETRA_OK) {
    std::printf("error %d\n", error);
    return 1;
  }
  std::printf("handle %u\n", hwnd);
  std::fflush(stdout);
  const DWORD loop = GetCurrentThreadId();
  std::thread stdinWatch([loop] {
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
    (void)PostThreadMessage(loop, WM_QUIT, 0, 0);
  });
  ketra_message m = KETRA_MESSAGE_INIT;
  while (ketra_get_message(&m, 0, 0, 0) == KETRA_OK && m.msg != WM_QUIT) {
    std::int64_t ignored = 0;
    (void)ketra_dispatch_message(&m, &ignored);
  }
  stdinWatch.join();
  return ketra_window_destroy(hwnd) == KETRA_OK ? 0 : 1;
}

// ---- the test's side ----------------------------------------------------------------------------

enum class Owner { kThisProcess, kAnotherProcess };

void PrintTo(Owner owner, std::ostream* out) {
  *out << (owner == Owner::kThisProcess ? "a window of this process" : "a window of another process");
}

// One window whose class has a character beyond ASCII, owned as the parameter says; retitled and
// registering names through the W forms in its owner's process.
class WideNames : public testing::TestWithParam<Owner> {
 protected:
  void SetUp() override {
    if (GetParam() == Owner::kThisProcess) {
      ASSERT_EQ(ketra_window_create(kClassUtf8, "", [](void*, std::uint32_t, std::uint32_t, std::uint64_t,
                                                        std::int64_t) { return std::int64_t{0}; },
                                    nullptr, 0, &hwnd_),
                KETRA_OK);
      return;
    }
    child_ = std::make_unique<ChildProcess>("/proc/self/exe", std::vector<std::string>{kOwnerFlag, kClassUtf8},
                                            ketra::test::Environment{});
    const auto line = child_->ReadLine(In(kGenerous));
    ASSERT_TRUE(line && line->rfind("handle ", 0) == 0) << line.value_or("(nothing)") << child_->err();
    hwnd_ = static_cast<std::uint32_t>(std::stoul(line->substr(7)));
  }

  void TearDown() override {
    if (child_ != nullptr) {
      child_->CloseStdin();
      EXPECT_EQ(child_->WaitForExit(In(kGenerous)), std::optional<int>(0)) << child_->err();
    } else if (hwnd_ != 0) {
      EXPECT_EQ(ketra_window_destroy(hwnd_), KETRA_OK);
    }
  }

  HWND hwnd() const { return KETRA_WINMSG_HANDLE_(hwnd_); }

  // Through the owner's process, as only it may retitle its window.
  DWORD SetTitle(std::size_t index) {
    if (child_ == nullptr) return SetTitleHere(hwnd(), index);
    return static_cast<DWORD>(Ask(kSetTitle, index));
  }

  std::int64_t Register(std::size_t index) {
    if (child_ == nullptr) return RegisterHere(index);
    return Ask(kRegister, index);
  }

  static constexpr const wchar_t* kClass = L"Wide.Kl\xE4sse";
  static constexpr const char* kClassUtf8 = "Wide.Kl\xC3\xA4sse";

 private:
  std::int64_t Ask(UINT msg, std::size_t index) {
    DWORD_PTR result = 0;
    const auto timeout = static_cast<UINT>(kGenerous.count());
    EXPECT_NE(SendMessageTimeout(hwnd(), msg, index, 0, SMTO_NORMAL, timeout, &result), 0)
        << "the owner did not answer: " << GetLastError();
    return static_cast<std::int64_t>(result);
  }

  std::uint32_t hwnd_ = 0;
  std::unique_ptr<ChildProcess> child_;
};

std::wstring TitleW(HWND hwnd) {
  wchar_t text[KETRA_WINDOW_NAME_MAX + 1];
  const int length = GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
  EXPECT_EQ(static_cast<std::size_t>(length), std::wcslen(text));
  return text;
}

std::string TitleA(HWND hwnd) {
  char text[KETRA_WINDOW_NAME_MAX + 1];
  const int length = GetWindowTextA(hwnd, text, static_cast<int>(sizeof text));
  EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(text));
  return text;
}

TEST_P(WideNames, ATitleSetWideIsFoundByItAndReadBackInBothForms) {
  for (std::size_t i = 0; i < WideTitles().size(); ++i) {
    const WideName& title = WideTitles()[i];
    if (title.setError != 0) continue;
    SCOPED_TRACE(title.what);
    ASSERT_EQ(SetTitle(i), ERROR_SUCCESS);
    EXPECT_EQ(TitleA(hwnd()), title.utf8) << "the A form reads the title's UTF-8 bytes";
    EXPECT_EQ(TitleW(hwnd()), title.wide);
    EXPECT_EQ(FindWindow(kClass, title.wide.c_str()), hwnd());
    EXPECT_EQ(FindWindow(nullptr, title.wide.c_str()), hwnd());
    EXPECT_EQ(FindWindowA(kClassUtf8, title.utf8.c_str()), hwnd());
    SetLastError(ERROR_BUSY);
    EXPECT_EQ(FindWindowEx(nullptr, hwnd(), kClass, title.wide.c_str()), nullptr) << "one window has it";
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  }
  // ASCII letters match in any case, other characters only as they are.
  ASSERT_EQ(SetTitle(1), ERROR_SUCCESS);
  EXPECT_EQ(FindWindow(L"WIDE.KL\xE4SSE", L"FEN\xEATRE \x2713 \x1D11E"), hwnd());
  EXPECT_EQ(FindWindow(L"Wide.Kl\xC4sse", nullptr), nullptr);
  EXPECT_EQ(FindWindow(TEXT("Wide.Kl\xE4sse"), TEXT("Fen\xEAtre \x2713 \x1D11E")), hwnd());
}

TEST_P(WideNames, GetWindowTextWCutsTheTitleOnACharacterBoundary) {
  ASSERT_EQ(SetTitle(ketra::test::MixedWidthTitle()), ERROR_SUCCESS);  // e-acute, G clef, x
  const std::wstring& title = WideTitles()[ketra::test::MixedWidthTitle()].wide;
  ASSERT_EQ(title.size(), 3u);
  struct Case {
    int maxCount;
    int copied;
  } const cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {8, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE("nMaxCount " + std::to_string(k.maxCount));
    wchar_t text[10];
    std::wmemset(text, L'#', std::size(text));
    EXPECT_EQ(GetWindowText(hwnd(), text, k.maxCount), k.copied);
    for (int c = 0; c < k.copied; ++c) EXPECT_EQ(text[c], title[static_cast<std::size_t>(c)]) << "character " << c;
    if (k.maxCount > 0) {
      EXPECT_EQ(text[k.copied], L'\0');
    }
    for (std::size_t c = static_cast<std::size_t>(k.maxCount); c < std::size(text); ++c) {
      EXPECT_EQ(text[c], L'#') << "written beyond nMaxCount at " << c;
    }
  }
}

TEST_P(WideNames, ATitleWithoutAUtf8FormOrTooLongIsRefusedAndTheTitleStays) {
  ASSERT_EQ(SetTitle(0), ERROR_SUCCESS);
  for (std::size_t i = 0; i < WideTitles().size(); ++i) {
    const WideName& title = WideTitles()[i];
    if (title.setError == 0) continue;
    SCOPED_TRACE(title.what);
    EXPECT_EQ(SetTitle(i), title.setError);
    EXPECT_EQ(TitleW(hwnd()), WideTitles()[0].wide);
    SetLastError(ERROR_BUSY);
    EXPECT_EQ(FindWindow(nullptr, title.wide.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), title.findError);
    SetLastError(ERROR_BUSY);
    EXPECT_EQ(FindWindow(title.wide.c_str(), nullptr), nullptr) << "as a class name";
    EXPECT_EQ(GetLastError(), title.findError);
  }
}

TEST_P(WideNames, RegisterWindowMessageWGivesTheNumberTheAFormGives) {
  const auto& names = WideMessageNames();
  std::vector<std::int64_t> numbers;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].what);
    // The wide name first, in the owner's process; then the UTF-8 one here.
    const std::int64_t wide = Register(i);
    numbers.push_back(wide);
    if (names[i].setError != 0) {
      EXPECT_EQ(wide, -std::int64_t{names[i].setError});
      continue;
    }
    EXPECT_GE(wide, std::int64_t{KETRA_REGISTERED_MESSAGE_FIRST});
    EXPECT_LE(wide, std::int64_t{KETRA_REGISTERED_MESSAGE_LAST});
    EXPECT_EQ(std::int64_t{RegisterWindowMessageA(names[i].utf8.c_str())}, wide);
  }
  EXPECT_EQ(numbers[0], numbers[1]) << "ASCII letters compare without regard to case";
  EXPECT_NE(numbers[0], numbers[2]);
}

std::string OwnerName(const testing::TestParamInfo<Owner>& owner) {
  return owner.param == Owner::kThisProcess ? "ThisProcess" : "AnotherProcess";
}

INSTANTIATE_TEST_SUITE_P(Owners, WideNames, testing::Values(Owner::kThisProcess, Owner::kAnotherProcess), OwnerName);

TEST(WideNamesWithoutAWindow, ReadingNoWindowsTitleFailsAndLeavesAnEmptyString) {
  wchar_t text[4] = {L'#', L'#', L'#', L'#'};
  EXPECT_EQ(GetWindowText(KETRA_WINMSG_HANDLE_(0xFFFFFF0u), text, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(text[0], L'\0');
  EXPECT_FALSE(SetWindowText(KETRA_WINMSG_HANDLE_(0xFFFFFF0u), L"x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(GetWindowText(KETRA_WINMSG_HANDLE_(0xFFFFFF0u), nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kOwnerFlag) == 0) return OwnerMain(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

// FormatMessage with FORMAT_MESSAGE_FROM_SYSTEM: the words for every error number the library and
// the porting header set, into the caller's buffer or one allocated for it, and its failures.
#include <ketra/winmsg.h>

#include <gtest/gtest.h>

#include <string>

namespace ketra::test {
namespace {

// Inserts are ignored because these calls pass no arguments to fill them with.
constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// What FormatMessage should give for `error`: the library's words and the platform's line end.
std::string Expected(DWORD error) { return std::string(ketra_strerror(static_cast<int>(error))) + "\r\n"; }

TEST(WinMsgFormatMessage, GivesWordsForEveryNumberTheLibraryAndTheHeaderSet) {
  // Only the numbers listed here are checked, so one that the library or the header newly sets has
  // to be added by hand.
  const DWORD numbers[] = {
      ERROR_SUCCESS, ERROR_TOO_MANY_OPEN_FILES, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY,
      ERROR_INVALID_PARAMETER, ERROR_BUSY, ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_THREAD_ID,
      ERROR_TIMEOUT, ERROR_NOT_ENOUGH_QUOTA, ERROR_MESSAGE_SYNC_ONLY, ERROR_CANCELLED,
      ERROR_INSUFFICIENT_BUFFER, ERROR_MR_MID_NOT_FOUND, ERROR_INVALID_FLAGS, ERROR_RESOURCE_LANG_NOT_FOUND,
      // The window classes' numbers, and the library's own two.
      KETRA_ERROR_MOD_NOT_FOUND, KETRA_ERROR_CANNOT_FIND_WND_CLASS, KETRA_ERROR_CLASS_ALREADY_EXISTS,
      KETRA_ERROR_CLASS_DOES_NOT_EXIST, KETRA_ERROR_CLASS_HAS_WINDOWS, KETRA_ERROR_INVALID_INDEX,
      KETRA_ERROR_NO_UNICODE_TRANSLATION,
      KETRA_ERROR_RUNTIME_UNAVAILABLE, KETRA_ERROR_DATA_TOO_LARGE};
  for (const DWORD error : numbers) {
    char buffer[512];
    const DWORD length = FormatMessage(kFromSystem, nullptr, error, 0, buffer, sizeof buffer, nullptr);
    // The string is cut by the returned length, not at the terminator, so a wrong count fails even
    // when the text is right.
    EXPECT_EQ(std::string(buffer, length), Expected(error)) << error;
    EXPECT_EQ(buffer[length], '\0') << error;
    // Expected() asks the same library, so a stock "error ..." text would match it above. rfind
    // from position 0 looks at the start only; words that contain "error " further on still pass.
    EXPECT_EQ(std::string(buffer, length).rfind("error ", 0), std::string::npos) << error << " has no words of its own";
  }
}

TEST(WinMsgFormatMessage, FillsABufferThatJustFitsAndRefusesOneByteLess) {
  const std::string words = Expected(ERROR_TIMEOUT);
  // The size passed in counts the terminator, the length returned does not: for words of 20 bytes,
  // line end included, 21 fits and returns 20, while 20 is refused.
  const auto fits = static_cast<DWORD>(words.size() + 1);
  std::string buffer(fits, '#');
  EXPECT_EQ(FormatMessage(kFromSystem, nullptr, ERROR_TIMEOUT, 0, buffer.data(), fits, nullptr), words.size());
  // The buffer is as long as `fits`, so this comparison covers the terminator in its last byte
  // too.
  EXPECT_EQ(buffer, words + '\0');

  // Cleared so that the number read below can only come from the refused call.
  SetLastError(0);
  EXPECT_EQ(FormatMessage(kFromSystem, nullptr, ERROR_TIMEOUT, 0, buffer.data(), fits - 1, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(WinMsgFormatMessage, AllocatesTheBufferWhenAskedAndLocalFreeFreesIt) {
  struct Case {
    DWORD minimum;  // nSize: the least the buffer holds
  };
  // With allocation the size is a minimum, not a limit, so 0 is valid and 4096 asks for more room
  // than the words need.
  for (const Case c : {Case{0}, Case{4096}}) {
    LPSTR text = nullptr;
    // Under FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer that
    // receives the allocation, hence the cast of &text. The caller then owns the memory and gives
    // it back with LocalFree.
    const DWORD length =
        FormatMessage(kFromSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_INVALID_WINDOW_HANDLE,
                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), c.minimum, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), Expected(ERROR_INVALID_WINDOW_HANDLE));
    if (c.minimum > 0) text[c.minimum - 1] = '\0';  // the room asked for is there (a sanitizer build checks)
    // LocalFree answers null when it has freed the memory and the handle itself when it has not.
    EXPECT_EQ(LocalFree(text), nullptr);
  }
}

TEST(WinMsgFormatMessage, AWidthLeavesTheLineEndOut) {
  char buffer[256];
  const DWORD length = FormatMessage(kFromSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_TIMEOUT, 0, buffer,
                                     sizeof buffer, nullptr);
  // Compared with the library's bare words, as Expected() would add the "\r\n" that this flag
  // drops.
  EXPECT_EQ(std::string(buffer, length), ketra_strerror(KETRA_ERROR_TIMEOUT));
}

TEST(WinMsgFormatMessage, FailsWithTheNumberThatSaysWhy) {
  struct Case {
    const char* what;
    DWORD flags;
    DWORD number;
    DWORD language;
    DWORD error;
  };
  // Each row departs from a call that works in one argument: the number, the language or the
  // flags.
  const Case cases[] = {
      {"a number without words", kFromSystem, 0x1234567u, 0, ERROR_MR_MID_NOT_FOUND},
      {"another language", kFromSystem, ERROR_TIMEOUT, MAKELANGID(0x07u, SUBLANG_DEFAULT), ERROR_RESOURCE_LANG_NOT_FOUND},
      {"a text of the caller's", FORMAT_MESSAGE_FROM_STRING, ERROR_TIMEOUT, 0, ERROR_INVALID_PARAMETER},
      {"a module's texts", FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, ERROR_TIMEOUT, 0,
       ERROR_INVALID_PARAMETER},
      {"an argument array", kFromSystem | FORMAT_MESSAGE_ARGUMENT_ARRAY, ERROR_TIMEOUT, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    char buffer[256] = "untouched";
    // Three rows in a row expect ERROR_INVALID_PARAMETER; without the reset, a call that set no
    // number would pass on the one left by the row before.
    SetLastError(0);
    EXPECT_EQ(FormatMessage(c.flags, nullptr, c.number, c.language, buffer, sizeof buffer, nullptr), 0u) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // English of any kind is what there is.
  char buffer[256];
  // Unlike the refused language above, this one names English explicitly, and a length above 0 is
  // enough to show it was accepted.
  EXPECT_GT(FormatMessage(kFromSystem, nullptr, ERROR_TIMEOUT, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer,
                          sizeof buffer, nullptr),
            0u);
}

}  // namespace
}  // namespace ketra::test

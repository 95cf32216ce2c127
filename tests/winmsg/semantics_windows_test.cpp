// What a ported program relies on from a window's end, through <ketra/winmsg.h> alone: a
// destroyed window refuses everything and its handle is not given again, only the owner destroys,
// the default procedure closes, a replaced procedure gets the last messages, WM_DESTROY then
// WM_NCDESTROY, and the windows of a thread that ends go with it, on that thread.
#include <ketra/winmsg.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "semantics_window.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

constexpr UINT kMsg = WM_USER + 1;

TEST(SemanticsWindows, ADestroyedWindowRefusesEverythingAndItsHandleIsNotReused) {
  const HWND hwnd = SemanticsWindows::Create([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{5}; });
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  ASSERT_TRUE(IsWindow(hwnd));
  ASSERT_TRUE(PostMessage(hwnd, kMsg, 0, 0));
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, kMsg, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessage(hwnd, kMsg, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // its queued message went with it
  for (int i = 0; i < 50; ++i) {
    const HWND next = SemanticsWindows::Create([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    ASSERT_NE(next, nullptr) << GetLastError();
    EXPECT_NE(next, hwnd);
    EXPECT_NE(next, HWND_BROADCAST);
    ASSERT_TRUE(DestroyWindow(next));
  }
}

TEST(SemanticsWindows, OnlyTheOwnerMayDestroyAWindowAndTheDefaultProcedureClosesIt) {
  WindowThread owner([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
  ASSERT_NE(owner.hwnd(), nullptr);
  EXPECT_FALSE(DestroyWindow(owner.hwnd()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(owner.hwnd()));
  EXPECT_EQ(SendMessage(owner.hwnd(), WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(owner.hwnd()));
}

TEST(SemanticsWindows, ReplacingTheProcedureReturnsTheOldOneAndDestructionGoesToTheNewOne) {
  std::vector<UINT> lastMessages;
  const HWND hwnd = SemanticsWindows::Create([&](HWND, UINT m, WPARAM, LPARAM) {
    lastMessages.push_back(m);
    return LRESULT{0};
  });
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  const LONG_PTR original = GetWindowLongPtr(hwnd, GWLP_WNDPROC);
  const auto defaultProc = reinterpret_cast<LONG_PTR>(&DefWindowProc);
  ASSERT_NE(original, 0);
  EXPECT_NE(original, defaultProc);
  EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_WNDPROC, defaultProc), original);
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_WNDPROC), defaultProc);
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_TRUE(lastMessages.empty());  // WM_DESTROY and WM_NCDESTROY went to DefWindowProc
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_WNDPROC), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(SemanticsWindows, DestructionSendsDestroyThenNcDestroyToTheProcedure) {
  std::vector<UINT> seen;
  const HWND hwnd = SemanticsWindows::Create([&](HWND, UINT m, WPARAM, LPARAM) {
    seen.push_back(m);
    return LRESULT{0};
  });
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

// The windows of a thread that ends are destroyed: their procedures get WM_DESTROY and then
// WM_NCDESTROY on that thread, and the handle is gone for everyone.
TEST(SemanticsWindows, AThreadThatEndsDestroysItsWindowsOnItsOwnThread) {
  struct Seen {
    UINT msg;
    DWORD threadId;
  };
  std::vector<Seen> seen;  // written by the owner thread, read after it is joined
  HWND hwnd = nullptr;
  DWORD ownerTid = 0;
  std::thread owner([&] {
    ownerTid = GetCurrentThreadId();
    hwnd = SemanticsWindows::Create([&](HWND, UINT m, WPARAM, LPARAM) {
      seen.push_back({m, GetCurrentThreadId()});
      return LRESULT{0};
    });
  });
  Join(owner, "the owner's end");
  ASSERT_NE(hwnd, nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, WM_DESTROY);
  EXPECT_EQ(seen[1].msg, WM_NCDESTROY);
  for (const Seen& s : seen) EXPECT_EQ(s.threadId, ownerTid);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, kMsg, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
}  // namespace ketra::test

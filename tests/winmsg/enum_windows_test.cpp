// EnumWindows: every live window of the user but the message-only ones, taken as one list before
// the first call, handed over until the callback answers FALSE.
#include <ketra/winmsg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "semantics_window.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

LRESULT Ignore(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> ListedWindows() {
  std::vector<HWND> listed;
  EXPECT_TRUE(EnumWindows(&Collect, reinterpret_cast<LPARAM>(&listed))) << GetLastError();
  return listed;
}

bool Contains(const std::vector<HWND>& windows, HWND hwnd) {
  return std::find(windows.begin(), windows.end(), hwnd) != windows.end();
}

TEST(EnumWindows, ListsTheWindowsOfEveryThreadButNotMessageOnlyOnesNorDestroyedOnes) {
  const HWND mine = SemanticsWindows::Create(&Ignore);
  const HWND messageOnly = SemanticsWindows::Create(&Ignore, /*messageOnly=*/true);
  const HWND destroyed = SemanticsWindows::Create(&Ignore);
  ASSERT_NE(mine, nullptr) << GetLastError();
  ASSERT_NE(messageOnly, nullptr) << GetLastError();
  ASSERT_NE(destroyed, nullptr) << GetLastError();
  ASSERT_TRUE(DestroyWindow(destroyed));
  WindowThread other(&Ignore);
  ASSERT_NE(other.hwnd(), nullptr);

  const std::vector<HWND> listed = ListedWindows();
  struct Case {
    const char* what;
    HWND hwnd;
    bool listed;
  };
  for (const Case& c : {Case{"this thread's window", mine, true}, Case{"another thread's window", other.hwnd(), true},
                        Case{"a message-only window", messageOnly, false},
                        Case{"a destroyed window", destroyed, false}}) {
    EXPECT_EQ(Contains(listed, c.hwnd), c.listed) << c.what;
  }
  EXPECT_EQ(std::count(listed.begin(), listed.end(), mine), 1) << "each window once";
  EXPECT_TRUE(DestroyWindow(mine));
  EXPECT_TRUE(DestroyWindow(messageOnly));
}

// A callback answering FALSE ends the walk at once; EnumWindows then answers 0 and the last error
// is what the callback left.
TEST(EnumWindows, ACallbackThatAnswersFalseStopsTheWalk) {
  const HWND a = SemanticsWindows::Create(&Ignore);
  const HWND b = SemanticsWindows::Create(&Ignore);
  ASSERT_NE(a, nullptr) << GetLastError();
  ASSERT_NE(b, nullptr) << GetLastError();
  int calls = 0;
  const BOOL finished = EnumWindows(
      [](HWND, LPARAM lParam) -> BOOL {
        ++*reinterpret_cast<int*>(lParam);
        SetLastError(ERROR_BUSY);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&calls));
  EXPECT_FALSE(finished);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_TRUE(DestroyWindow(b));
}

TEST(EnumWindows, NoCallbackIsRefused) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(EnumWindows(nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The callback may make and destroy windows: the walk hands over the windows listed when it
// began, each once, the ones destroyed on the way included (no longer windows by their turn).
TEST(EnumWindows, TheCallbackMayMakeAndDestroyWindowsWhileItWalks) {
  std::vector<HWND> ours;
  for (int i = 0; i < 4; ++i) {
    ours.push_back(SemanticsWindows::Create(&Ignore));
    ASSERT_NE(ours.back(), nullptr) << GetLastError();
  }
  const std::vector<HWND> before = ListedWindows();
  struct Walk {
    const std::vector<HWND>* ours = nullptr;
    HWND kept = nullptr;  // the first of ours the walk met, which destroyed the others
    std::vector<HWND> seen;
    std::vector<bool> aliveAtItsTurn;
    HWND made = nullptr;
  } walk;
  walk.ours = &ours;
  ASSERT_TRUE(EnumWindows(
      [](HWND hwnd, LPARAM lParam) -> BOOL {
        auto* w = reinterpret_cast<Walk*>(lParam);
        w->seen.push_back(hwnd);
        w->aliveAtItsTurn.push_back(IsWindow(hwnd) != FALSE);
        if (w->kept == nullptr && std::find(w->ours->begin(), w->ours->end(), hwnd) != w->ours->end()) {
          w->kept = hwnd;
          for (const HWND other : *w->ours) {
            if (other != hwnd) DestroyWindow(other);
          }
          w->made = SemanticsWindows::Create(&Ignore);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk)))
      << GetLastError();
  EXPECT_EQ(walk.seen, before);
  ASSERT_NE(walk.kept, nullptr);
  ASSERT_NE(walk.made, nullptr);
  EXPECT_FALSE(Contains(walk.seen, walk.made));
  bool metKept = false;
  for (std::size_t i = 0; i < walk.seen.size(); ++i) {
    const bool destroyedEarlier =
        metKept && std::find(ours.begin(), ours.end(), walk.seen[i]) != ours.end();
    EXPECT_EQ(walk.aliveAtItsTurn[i], !destroyedEarlier) << "window " << i << " of the walk";
    metKept = metKept || walk.seen[i] == walk.kept;
  }
  EXPECT_TRUE(DestroyWindow(walk.kept));
  EXPECT_TRUE(DestroyWindow(walk.made));
}

}  // namespace
}  // namespace ketra::test

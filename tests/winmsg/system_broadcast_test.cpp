// BroadcastSystemMessage as a ported program uses it: sent to every top-level window in handle
// order, a BSF_QUERY answer that denies stops it, BSF_POSTMESSAGE queues, and
// BSF_IGNORECURRENTTASK leaves out the calling process's windows but reaches another process's
// (this program started again as the broadcaster).
#include <ketra/winmsg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/generous_bound.h"
#include "winmsg_child.h"

namespace ketra::test {
namespace {

constexpr UINT kAsk = WM_APP + 40;

// Which windows the broadcast reached, in order; the window whose handle is gDenier denies.
std::vector<HWND> gReached;
HWND gDenier = nullptr;

LRESULT CALLBACK AskedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kAsk) {
    gReached.push_back(hwnd);
    if (hwnd == gDenier) return BROADCAST_QUERY_DENY;
    // The cross-process test's loop ends once its three windows have had the child's send.
    if (wParam == 1 && gReached.size() == 3) PostQuitMessage(0);
    return TRUE;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class SystemBroadcastTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = AskedProc;
    wc.lpszClassName = "SystemBroadcastTest";
    atom_ = RegisterClassEx(&wc);
    ASSERT_NE(atom_, 0) << GetLastError();
    for (HWND& w : windows_) {
      w = CreateWindowEx(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(w, nullptr) << GetLastError();
    }
    // A message-only window, which no broadcast reaches.
    hidden_ = CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hidden_, nullptr);
    // Broadcasts go in handle order, which is not the order of creation.
    ordered_.assign(std::begin(windows_), std::end(windows_));
    std::sort(ordered_.begin(), ordered_.end(),
              [](HWND a, HWND b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
    gReached.clear();
    gDenier = nullptr;
  }
  void TearDown() override {
    for (HWND w : windows_) DestroyWindow(w);
    DestroyWindow(hidden_);
    UnregisterClass("SystemBroadcastTest", nullptr);
  }

  ATOM atom_ = 0;
  HWND windows_[3] = {};
  HWND hidden_ = nullptr;
  std::vector<HWND> ordered_;
};

TEST_F(SystemBroadcastTest, ASendReachesEveryTopLevelWindowAndADenialStopsAQuery) {
  DWORD recipients = BSM_APPLICATIONS;
  EXPECT_GT(BroadcastSystemMessage(BSF_QUERY, &recipients, kAsk, 0, 0), 0);
  EXPECT_EQ(gReached, ordered_);

  gReached.clear();
  gDenier = ordered_[1];
  EXPECT_EQ(BroadcastSystemMessage(BSF_QUERY, &recipients, kAsk, 0, 0), 0);
  EXPECT_EQ(gReached, (std::vector<HWND>{ordered_[0], ordered_[1]})) << "the window after the denial is left out";

  // Without BSF_QUERY a denial is just an answer.
  gReached.clear();
  EXPECT_GT(BroadcastSystemMessage(0, nullptr, kAsk, 0, 0), 0);
  EXPECT_EQ(gReached.size(), 3u);
}

TEST_F(SystemBroadcastTest, PostsQueueAndTheCallersOwnWindowsCanBeLeftOut) {
  EXPECT_GT(BroadcastSystemMessage(BSF_POSTMESSAGE, nullptr, kAsk, 7, 0), 0);
  EXPECT_TRUE(gReached.empty()) << "a post runs nothing before it is dispatched";
  std::vector<HWND> queued;
  MSG msg{};
  while (PeekMessage(&msg, nullptr, kAsk, kAsk, PM_REMOVE)) {
    EXPECT_EQ(msg.wParam, 7u);
    queued.push_back(msg.hwnd);
  }
  EXPECT_EQ(queued, ordered_);

  EXPECT_GT(BroadcastSystemMessage(BSF_IGNORECURRENTTASK, nullptr, kAsk, 0, 0), 0);
  EXPECT_GT(BroadcastSystemMessage(BSF_IGNORECURRENTTASK | BSF_POSTMESSAGE, nullptr, kAsk, 0, 0), 0);
  EXPECT_TRUE(gReached.empty());
  EXPECT_FALSE(PeekMessage(&msg, nullptr, kAsk, kAsk, PM_REMOVE));
}

TEST_F(SystemBroadcastTest, FlagsThatCannotGoTogetherAreRefused) {
  struct Case {
    DWORD flags;
    DWORD info;
  };
  for (const Case c : {Case{BSF_QUERY | BSF_POSTMESSAGE, BSM_APPLICATIONS},
                       Case{BSF_QUERY | BSF_SENDNOTIFYMESSAGE, BSM_APPLICATIONS}, Case{0, BSM_ALLDESKTOPS}}) {
    SCOPED_TRACE(c.flags);
    DWORD info = c.info;
    SetLastError(0);
    EXPECT_EQ(BroadcastSystemMessage(c.flags, &info, kAsk, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_TRUE(gReached.empty());
}

// Another process broadcasting with BSF_IGNORECURRENTTASK reaches this process's windows and
// none of its own (its exit code says so).
TEST_F(SystemBroadcastTest, LeavingOutTheCallersProcessStillReachesTheOthers) {
  ChildProcess child("/proc/self/exe", {kBroadcastFromChild, std::to_string(kAsk)}, {}, ChildStderr::kShared);
  MSG msg{};
  // This thread's windows get the child's sends inside GetMessage; the last one ends the loop.
  while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  EXPECT_EQ(child.WaitForExit(In(kGenerous)), 0);
  EXPECT_EQ(gReached, ordered_);
}

}  // namespace
}  // namespace ketra::test

// The porting header's tests: the whole run in a private runtime folder of its own, so that no
// test sees the user's windows; started again with kSendFromChild, the program is a client
// process that sends one message and says by its exit code whether the answer was right.
#include <ketra/winmsg.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/private_runtime_dir.h"
#include "winmsg_child.h"

namespace {

// argv: hwnd msg wParam answer timeout_ms.
int SendFromChild(char** argv) {
  const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(argv[0], nullptr, 10)));
  const auto msg = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
  const WPARAM wParam = std::strtoull(argv[2], nullptr, 10);
  const LRESULT answer = std::strtoll(argv[3], nullptr, 10);
  const auto timeout = static_cast<UINT>(std::strtoul(argv[4], nullptr, 10));
  DWORD_PTR result = 0;
  if (!SendMessageTimeout(hwnd, msg, wParam, 0, SMTO_NORMAL, timeout, &result)) return 1;
  return static_cast<LRESULT>(result) == answer ? 0 : 2;
}

int gOwnWindowReached = 0;

LRESULT CALLBACK ChildWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (wParam == 1 && msg >= WM_APP) ++gOwnWindowReached;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// argv: msg. 0 when the broadcast went out and left this process's own window out.
int BroadcastFromChild(char** argv) {
  const auto msg = static_cast<UINT>(std::strtoul(argv[0], nullptr, 10));
  WNDCLASS wc{};
  wc.lpfnWndProc = ChildWindowProc;
  wc.lpszClassName = "BroadcastingChild";
  if (RegisterClass(&wc) == 0) return 1;
  const HWND own = CreateWindow(wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (own == nullptr) return 1;
  if (BroadcastSystemMessage(BSF_IGNORECURRENTTASK, nullptr, msg, 1, 0) <= 0) return 2;
  return gOwnWindowReached == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], ketra::test::kSendFromChild) == 0) return SendFromChild(argv + 2);
  if (argc == 3 && std::strcmp(argv[1], ketra::test::kBroadcastFromChild) == 0) return BroadcastFromChild(argv + 2);
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], ketra::test::kSendFromChild) == 0) return SendFromChild(argv + 2);
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

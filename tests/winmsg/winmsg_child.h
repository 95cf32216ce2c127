// The porting header's tests start their own program again as a client process (see
// winmsg_test_main.cpp): its first argument says so.
#pragma once

namespace ketra::test {

// argv[1]; then hwnd, msg, wParam, the answer expected, the time-out in ms.
inline constexpr const char* kSendFromChild = "--winmsg-send-from-child";

}  // namespace ketra::test

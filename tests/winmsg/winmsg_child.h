// The porting header's tests start their own program again as a client process (see
// winmsg_test_main.cpp): its first argument says so.
#pragma once

namespace ketra::test {

// argv[1]; then hwnd, msg, wParam, the answer expected, the time-out in ms.
inline constexpr const char* kSendFromChild = "--winmsg-send-from-child";

// argv[1]; then the message: the child makes a top-level window of its own, broadcasts the message
// (wParam 1) with BSF_IGNORECURRENTTASK, and exits with 0 only if its own window was left out.
inline constexpr const char* kBroadcastFromChild = "--winmsg-broadcast-from-child";

}  // namespace ketra::test

// The test program doubles as a client process: started with kSendFromChild HWND MSG ANSWER, it
// sends MSG to HWND (waiting at most kBound) and exits 0 only if the send succeeded with ANSWER.
#pragma once

namespace ketra::test {

inline constexpr char kSendFromChild[] = "--send-from-child";

// The child's whole run; its exit code.
int SendFromChild(const char* hwnd, const char* msg, const char* answer);

}  // namespace ketra::test

// The test program doubles as a client process: started with kSendFromChild HWND MSG ANSWER, it
// sends MSG to HWND (waiting at most kBound) and exits 0 only if the send succeeded with ANSWER.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace ketra::test {

inline constexpr char kSendFromChild[] = "--send-from-child";

// The child's whole run; its exit code.
int SendFromChild(const char* hwnd, const char* msg, const char* answer);

// Runs this test program as such a client process and waits for it (its send is bounded by
// kBound, so the wait is too). exitCode is -1 if it could not be started.
struct ChildSend {
  pid_t pid = -1;
  int exitCode = -1;
};
ChildSend SendFromAnotherProcess(std::uint32_t hwnd, std::uint32_t msg, std::int32_t answer);

}  // namespace ketra::test

// The test program doubles as a client process: started with kSendFromChild HWND MSG ANSWER
// [WPARAM LPARAM], it sends MSG (with those parameters, else 0 and 0) to HWND (waiting at most
// kBound) and exits 0 only if the send succeeded with ANSWER.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ketra::test {

inline constexpr char kSendFromChild[] = "--send-from-child";

// The child's whole run; its exit code.
int SendFromChild(const char* hwnd, const char* msg, const char* answer, const char* wparam = "0",
                  const char* lparam = "0");

// Runs this test program as such a client process and waits for it (its send is bounded by
// kBound, so the wait is too). exitCode is -1 if it could not be started.
struct ChildSend {
  pid_t pid = -1;
  int exitCode = -1;
};
ChildSend SendFromAnotherProcess(std::uint32_t hwnd, std::uint32_t msg, std::int64_t answer, std::uint64_t wparam = 0,
                                 std::int64_t lparam = 0);

// Started with kSendDataFromChild HWND SIZE TAG, the test program sends DataPattern(SIZE) with
// TAG to HWND with ketra_send_data and exits 0 only if the answer is DataHash of those bytes.
inline constexpr char kSendDataFromChild[] = "--send-data-from-child";
int SendDataFromChild(const char* hwnd, const char* size, const char* tag);
ChildSend SendDataFromAnotherProcess(std::uint32_t hwnd, std::size_t size, std::uint64_t tag);

// `size` bytes of a pattern that no shift or cut of itself matches, and a hash (FNV-1a) of bytes.
std::vector<std::uint8_t> DataPattern(std::size_t size);
std::int64_t DataHash(const void* data, std::size_t size);

}  // namespace ketra::test

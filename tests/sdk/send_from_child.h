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

// Started with kNotifyFromChild HWND MSG COUNT THEN_SEND, the test program notifies HWND of MSG
// COUNT times (wparam 1 to COUNT, lparam 0) with ketra_send_notify_message (COUNT 0: until one
// fails, exiting 0 only if that was a time-out after some went through); then, if THEN_SEND is
// 1, sends MSG + 1 (wparam 0, lparam 0) and waits for its answer 0 (at most kBound). Exits 0 only
// if every call succeeded.
inline constexpr char kNotifyFromChild[] = "--notify-from-child";
int NotifyFromChild(const char* hwnd, const char* msg, const char* count, const char* thenSend);
ChildSend NotifyFromAnotherProcess(std::uint32_t hwnd, std::uint32_t msg, int count, bool thenSend);

// Started with kCallbackFromChild HWND MSG WPARAM LPARAM TAKE, the test program sends MSG to HWND
// with ketra_send_message_callback. With TAKE 1 it then waits for the answer (ketra_wait_message,
// at most kBound), checks that the callback has not run yet, peeks until it has, and exits 0 only
// if it ran once, on this thread, with the answer WPARAM + LPARAM. With TAKE 0 it exits at once,
// the callback pending (0 if the call succeeded).
inline constexpr char kCallbackFromChild[] = "--callback-from-child";
int CallbackFromChild(const char* hwnd, const char* msg, const char* wparam, const char* lparam, const char* take);
ChildSend CallbackFromAnotherProcess(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam,
                                     bool takeMessages);

// `size` bytes of a pattern that no shift or cut of itself matches, and a hash (FNV-1a) of bytes.
std::vector<std::uint8_t> DataPattern(std::size_t size);
std::int64_t DataHash(const void* data, std::size_t size);

}  // namespace ketra::test

// The SDK tests' main: the whole run uses a private runtime folder of its own, made here before
// the library is first called and removed at the end, so that no test sees the user's windows.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include <exception>

#include <ketra/ketra.h>

#include "owner_thread.h"
#include "send_from_child.h"
#include "support/private_runtime_dir.h"

// One program plays two roles: main reads argv and either acts as a client process that sends to a
// given window, or runs the tests in a private runtime folder. The FromAnotherProcess functions
// turn their arguments into decimal text and RunThisProgram starts the same binary with them; in
// the child, main hands that text to the matching FromChild function, which parses it, calls the
// library and returns the exit code. The order and number of arguments must therefore agree in the
// list built, main's argc test and the parsing function.
int ketra::test::SendFromChild(const char* hwnd, const char* msg, const char* answer, const char* wparam,
                               const char* lparam) {
  std::int64_t result = 0;
  const auto timeout = static_cast<std::uint32_t>(std::chrono::milliseconds(kBound).count());
  const int sent = ketra_send_message_timeout(static_cast<std::uint32_t>(std::strtoul(hwnd, nullptr, 10)),
                                              static_cast<std::uint32_t>(std::strtoul(msg, nullptr, 10)),
                                              std::strtoull(wparam, nullptr, 10), std::strtoll(lparam, nullptr, 10),
                                              timeout, &result);
  if (sent != KETRA_OK) {
    std::fprintf(stderr, "send from the client process: %s\n", ketra_strerror(sent));
    return 1;
  }
  // Exit 2 means an answer arrived but was the wrong one, while 1 above means the send itself
  // failed.
  return result == std::strtoll(answer, nullptr, 10) ? 0 : 2;
}

namespace {

// Runs this test program again with `args` and waits for it; its exit code, 128 + the signal
// that ended it, or -1 (with a test failure) when it could not start.
ketra::test::ChildSend RunThisProgram(std::vector<std::string> args) {
  std::string self = "/proc/self/exe";
  std::vector<char*> argv{self.data()};
  // By reference, because argv keeps pointers into these strings; pointers into loop copies would
  // dangle before the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ketra::test::ChildSend child;
  // posix_spawn returns its error number instead of setting errno, hence strerror(e). On failure
  // the child keeps its initial exitCode of -1.
  if (const int e = posix_spawn(&child.pid, self.c_str(), nullptr, nullptr, argv.data(), environ); e != 0) {
    ADD_FAILURE() << "cannot start the client process: " << std::strerror(e);
    return child;
  }
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so EINTR means wait again.
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 11 gives 139, which can't be confused with the small codes the
  // FromChild functions return.
  child.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return child;
}

}  // namespace

ketra::test::ChildSend ketra::test::SendFromAnotherProcess(std::uint32_t hwnd, std::uint32_t msg,
                                                          std::int64_t answer, std::uint64_t wparam,
                                                          std::int64_t lparam) {
  return RunThisProgram({kSendFromChild, std::to_string(hwnd), std::to_string(msg), std::to_string(answer),
                         std::to_string(wparam), std::to_string(lparam)});
}

std::vector<std::uint8_t> ketra::test::DataPattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // The values run from 0 to 250 and start again, so byte 251 is 0 and byte 256 is 5. The period
  // doesn't divide 256 or 4096, so neighbouring blocks of those sizes differ and swapping them
  // would show.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

std::int64_t ketra::test::DataHash(const void* data, std::size_t size) {
  // Unsigned, so that the multiplication wraps around instead of overflowing. With size 0 the loop
  // reads nothing and this starting value is the hash.
  std::uint64_t hash = 14695981039346656037u;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
  return static_cast<std::int64_t>(hash);
}

int ketra::test::SendDataFromChild(const char* hwnd, const char* size, const char* tag) {
  // Only the size travels on the command line; the child rebuilds the bytes itself, and comparing
  // hashes below shows whether the receiver saw the same ones.
  const auto bytes = DataPattern(std::strtoull(size, nullptr, 10));
  std::int64_t result = 0;
  const auto timeout = static_cast<std::uint32_t>(std::chrono::milliseconds(kBound).count());
  const int sent = ketra_send_data(static_cast<std::uint32_t>(std::strtoul(hwnd, nullptr, 10)), 0,
                                   std::strtoull(tag, nullptr, 10), bytes.data(), bytes.size(), timeout, 0, &result);
  if (sent != KETRA_OK) {
    std::fprintf(stderr, "data from the client process: %s\n", ketra_strerror(sent));
    return 1;
  }
  return result == DataHash(bytes.data(), bytes.size()) ? 0 : 2;
}

ketra::test::ChildSend ketra::test::SendDataFromAnotherProcess(std::uint32_t hwnd, std::size_t size,
                                                              std::uint64_t tag) {
  return RunThisProgram({kSendDataFromChild, std::to_string(hwnd), std::to_string(size), std::to_string(tag)});
}

int ketra::test::NotifyFromChild(const char* hwnd, const char* msg, const char* count, const char* thenSend) {
  const auto target = static_cast<std::uint32_t>(std::strtoul(hwnd, nullptr, 10));
  const auto number = static_cast<std::uint32_t>(std::strtoul(msg, nullptr, 10));
  const long n = std::strtol(count, nullptr, 10);
  // In this mode the function returns from inside the loop, so thenSend has no effect.
  if (n == 0) {
    // Until refused: a receiver that takes nothing must stop us with a time-out, never hold us.
    for (std::uint64_t i = 1;; ++i) {
      const int e = ketra_send_notify_message(target, number, i, 0);
      if (e == KETRA_OK) continue;
      std::fprintf(stderr, "notification %llu: %s\n", static_cast<unsigned long long>(i), ketra_strerror(e));
      // i is the number of the call that failed: a time-out at i = 4 means three were accepted and
      // gives 0, but one at i = 1 means none was and gives 5, as does any other error.
      return e == KETRA_ERROR_TIMEOUT && i > 1 ? 0 : 5;
    }
  }
  for (long i = 1; i <= n; ++i) {
    if (const int e = ketra_send_notify_message(target, number, static_cast<std::uint64_t>(i), 0); e != KETRA_OK) {
      std::fprintf(stderr, "notify from the client process: %s\n", ketra_strerror(e));
      return 1;
    }
  }
  if (std::strcmp(thenSend, "1") != 0) return 0;
  // Starts as a value other than the expected 0, so a result left unwritten can't pass for the
  // answer.
  std::int64_t result = -1;
  const auto timeout = static_cast<std::uint32_t>(std::chrono::milliseconds(kBound).count());
  if (const int e = ketra_send_message_timeout(target, number + 1, 0, 0, timeout, &result); e != KETRA_OK) {
    std::fprintf(stderr, "send after the notifications: %s\n", ketra_strerror(e));
    return 1;
  }
  return result == 0 ? 0 : 2;
}

ketra::test::ChildSend ketra::test::NotifyFromAnotherProcess(std::uint32_t hwnd, std::uint32_t msg, int count,
                                                            bool thenSend) {
  return RunThisProgram(
      {kNotifyFromChild, std::to_string(hwnd), std::to_string(msg), std::to_string(count), thenSend ? "1" : "0"});
}

namespace {

// Has no mutex: CallbackFromChild reads these fields on the sending thread, where the callback is
// expected to run, and threadId records where it did run.
struct ChildCallbacks {
  int runs = 0;
  std::uint32_t hwnd = 0, msg = 0, threadId = 0;
  std::int64_t result = 0;
  static void Keep(void* self, std::uint32_t hwnd, std::uint32_t msg, std::int64_t result) {
    auto* c = static_cast<ChildCallbacks*>(self);
    ++c->runs;
    c->hwnd = hwnd;
    c->msg = msg;
    c->result = result;
    c->threadId = ketra_current_thread_id();
  }
};

}  // namespace

int ketra::test::CallbackFromChild(const char* hwnd, const char* msg, const char* wparam, const char* lparam,
                                   const char* take) {
  const auto target = static_cast<std::uint32_t>(std::strtoul(hwnd, nullptr, 10));
  const auto number = static_cast<std::uint32_t>(std::strtoul(msg, nullptr, 10));
  const std::uint64_t w = std::strtoull(wparam, nullptr, 10);
  const std::int64_t l = std::strtoll(lparam, nullptr, 10);
  // The callback gets this local's address, so the object has to exist for as long as messages are
  // taken here.
  ChildCallbacks calls;
  if (const int e = ketra_send_message_callback(target, number, w, l, &ChildCallbacks::Keep, &calls); e != KETRA_OK) {
    std::fprintf(stderr, "send with a callback from the client process: %s\n", ketra_strerror(e));
    return 1;
  }
  if (std::strcmp(take, "1") != 0) return 0;
  const auto timeout = static_cast<std::uint32_t>(std::chrono::milliseconds(kBound).count());
  if (const int e = ketra_wait_message(timeout); e != KETRA_OK) {
    std::fprintf(stderr, "waiting for the answer: %s\n", ketra_strerror(e));
    return 1;
  }
  if (calls.runs != 0) return 3;  // ran before the thread took messages
  // The callback runs as a side effect of the peek, so m and found are not looked at. The first
  // pass peeks without waiting, since the wait above has already ended.
  while (calls.runs == 0) {
    ketra_message m = KETRA_MESSAGE_INIT;
    int found = 0;
    if (ketra_peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, &found) != KETRA_OK) return 1;
    // runs is checked again because the peek may just have run the callback; waiting then would
    // last until the time-out and turn a success into exit 1.
    if (calls.runs == 0 && ketra_wait_message(timeout) != KETRA_OK) return 1;
  }
  // The sum is made in unsigned arithmetic, so a negative lparam works by wrapping: 5 and -3 give
  // 2.
  const bool right = calls.runs == 1 && calls.hwnd == target && calls.msg == number &&
                     calls.result == static_cast<std::int64_t>(w + static_cast<std::uint64_t>(l)) &&
                     calls.threadId == ketra_current_thread_id();
  return right ? 0 : 4;
}

ketra::test::ChildSend ketra::test::CallbackFromAnotherProcess(std::uint32_t hwnd, std::uint32_t msg,
                                                              std::uint64_t wparam, std::int64_t lparam,
                                                              bool takeMessages) {
  return RunThisProgram({kCallbackFromChild, std::to_string(hwnd), std::to_string(msg), std::to_string(wparam),
                         std::to_string(lparam), takeMessages ? "1" : "0"});
}

// argc counts the program name and the flag too, so five arguments make 7. The client roles come
// before gtest is set up and report only by exit code and stderr; a flag with the wrong number of
// arguments falls through to the test run.
int main(int argc, char** argv) {
  // A client process started by a test: the runtime folder is the test's, inherited.
  if (argc == 7 && std::strcmp(argv[1], ketra::test::kSendFromChild) == 0) {
    return ketra::test::SendFromChild(argv[2], argv[3], argv[4], argv[5], argv[6]);
  }
  if (argc == 5 && std::strcmp(argv[1], ketra::test::kSendDataFromChild) == 0) {
    return ketra::test::SendDataFromChild(argv[2], argv[3], argv[4]);
  }
  if (argc == 6 && std::strcmp(argv[1], ketra::test::kNotifyFromChild) == 0) {
    return ketra::test::NotifyFromChild(argv[2], argv[3], argv[4], argv[5]);
  }
  if (argc == 7 && std::strcmp(argv[1], ketra::test::kCallbackFromChild) == 0) {
    return ketra::test::CallbackFromChild(argv[2], argv[3], argv[4], argv[5], argv[6]);
  }
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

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
  return result == std::strtoll(answer, nullptr, 10) ? 0 : 2;
}

namespace {

// Runs this test program again with `args` and waits for it; its exit code, 128 + the signal
// that ended it, or -1 (with a test failure) when it could not start.
ketra::test::ChildSend RunThisProgram(std::vector<std::string> args) {
  std::string self = "/proc/self/exe";
  std::vector<char*> argv{self.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ketra::test::ChildSend child;
  if (const int e = posix_spawn(&child.pid, self.c_str(), nullptr, nullptr, argv.data(), environ); e != 0) {
    ADD_FAILURE() << "cannot start the client process: " << std::strerror(e);
    return child;
  }
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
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
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

std::int64_t ketra::test::DataHash(const void* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037u;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
  return static_cast<std::int64_t>(hash);
}

int ketra::test::SendDataFromChild(const char* hwnd, const char* size, const char* tag) {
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

int main(int argc, char** argv) {
  // A client process started by a test: the runtime folder is the test's, inherited.
  if (argc == 7 && std::strcmp(argv[1], ketra::test::kSendFromChild) == 0) {
    return ketra::test::SendFromChild(argv[2], argv[3], argv[4], argv[5], argv[6]);
  }
  if (argc == 5 && std::strcmp(argv[1], ketra::test::kSendDataFromChild) == 0) {
    return ketra::test::SendDataFromChild(argv[2], argv[3], argv[4]);
  }
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

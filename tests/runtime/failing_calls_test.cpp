// System calls of the sending path failing one at a time: each failure is reported as its own
// cause (out of memory, the runtime failing) or, when transient, waited out or retried, and
// "no window has this handle" stays for a window that is gone.
//
// This program defines send, recv and getsockopt itself; its definitions take the place of the C
// library's for the runtime linked into it and fail when the calling thread has armed a fault.
// The peer is a real ketra-test-host over the real sockets of a private runtime folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/window_messages.h"
#include "support/child_process.h"
#include "support/test_host_process.h"

namespace {

enum class Call { None, Send, Recv, PeerCredentials };

// The calling thread's armed fault: the next `times` calls of `call` fail with `error`. Only the
// test's thread arms one, so the peer's and the runtime's other threads never see it.
struct Fault {
  Call call = Call::None;
  int error = 0;
  int times = 0;
};
thread_local Fault tFault;

bool Injected(Call call) {
  if (tFault.call != call || tFault.times == 0) return false;
  --tFault.times;
  errno = tFault.error;
  return true;
}

template <class Function>
Function* Next(const char* name) {
  void* found = ::dlsym(RTLD_NEXT, name);
  if (found == nullptr) throw std::runtime_error(std::string("no next definition of ") + name);
  return reinterpret_cast<Function*>(found);
}

}  // namespace

extern "C" ssize_t send(int fd, const void* buffer, size_t length, int flags) {
  static auto* const next = Next<ssize_t(int, const void*, size_t, int)>("send");
  return Injected(Call::Send) ? -1 : next(fd, buffer, length, flags);
}

extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
  static auto* const next = Next<ssize_t(int, void*, size_t, int)>("recv");
  return Injected(Call::Recv) ? -1 : next(fd, buffer, length, flags);
}

extern "C" int getsockopt(int fd, int level, int name, void* value, socklen_t* length) noexcept {
  static auto* const next = Next<int(int, int, int, void*, socklen_t*)>("getsockopt");
  if (level == SOL_SOCKET && name == SO_PEERCRED && Injected(Call::PeerCredentials)) return -1;
  return next(fd, level, name, value, length);
}

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr rt::UINT kMsg = rt::WM_USER + 9;
constexpr rt::UINT kBoundMs = 30000;  // only a hang reaches it

TEST(FailingCalls, EachFailureOnTheSendingPathIsReportedAsItsOwnCause) {
  enum class Via { Send, Post };
  struct Case {
    const char* name;
    Via via;
    Fault fault;
    rt::DWORD expected;  // ERROR_SUCCESS: waited out or retried, the message arrives
  };
  const Case cases[] = {
      {"EAGAIN on a blocking send is waited out", Via::Send, {Call::Send, EAGAIN, 1}, rt::ERROR_SUCCESS},
      {"EPIPE before the request left connects again", Via::Send, {Call::Send, EPIPE, 1}, rt::ERROR_SUCCESS},
      {"a post connects again after EPIPE too", Via::Post, {Call::Send, EPIPE, 1}, rt::ERROR_SUCCESS},
      {"ENOBUFS on send is this process short of memory",
       Via::Send,
       {Call::Send, ENOBUFS, 1},
       rt::ERROR_NOT_ENOUGH_MEMORY},
      {"ENOMEM on recv is this process short of memory",
       Via::Send,
       {Call::Recv, ENOMEM, 1},
       rt::ERROR_NOT_ENOUGH_MEMORY},
      {"ENOMEM reading a post's acknowledgement likewise",
       Via::Post,
       {Call::Recv, ENOMEM, 1},
       rt::ERROR_NOT_ENOUGH_MEMORY},
      {"EIO on recv is the transport failing", Via::Send, {Call::Recv, EIO, 1}, rt::ERROR_RUNTIME_UNAVAILABLE},
      {"ENOBUFS asking for the owner's credentials is not a refusal",
       Via::Send,
       {Call::PeerCredentials, ENOBUFS, 1},
       rt::ERROR_NOT_ENOUGH_MEMORY},
  };
  constexpr std::size_t kCases = std::size(cases);
  // A window per case, so that each case's first send makes its own connection.
  TestHost host({"--windows", std::to_string(kCases), "--result", "5"});
  const std::vector<rt::HWND> windows = host.hwnds();
  ASSERT_EQ(windows.size(), kCases);

  for (std::size_t i = 0; i < kCases; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    tFault = c.fault;
    rt::LRESULT result = 0;
    const bool done = c.via == Via::Send
                          ? rt::SendMessageTimeout(windows[i], kMsg, 0, 0, rt::SMTO_NORMAL, kBoundMs, &result)
                          : rt::PostMessage(windows[i], kMsg, 0, 0);
    const rt::DWORD error = done ? rt::ERROR_SUCCESS : rt::GetLastError();
    const int unused = tFault.times;
    tFault = {};
    ASSERT_EQ(unused, 0) << "the failing call was never made: the case shows nothing";
    EXPECT_EQ(error, c.expected) << rt::ErrorText(error);
    if (done && c.via == Via::Send) {
      EXPECT_EQ(result, 5);
    }
    if (done) {
      EXPECT_TRUE(host.Saw("got " + std::to_string(windows[i]) + " " + std::to_string(kMsg) + " 0 0"))
          << "the message never arrived";
    }
    // Whatever the failure was, the window is alive and answers the next send.
    EXPECT_TRUE(rt::SendMessageTimeout(windows[i], kMsg, 1, 0, rt::SMTO_NORMAL, kBoundMs, &result))
        << rt::ErrorText(rt::GetLastError());
  }
}

}  // namespace
}  // namespace ketra::test

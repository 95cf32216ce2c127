// ketra-raw-client: speaks to a window socket byte by byte, for the tests that play a careless or
// hostile client, or a client of another user. It prints one line saying what came back:
//   reply STATUS RESULT   a whole reply frame
//   closed                the owner closed the connection
//   refused ERRNO-TEXT    the connection could not be made
//
//   ketra-raw-client PATH send HWND [W]   one valid send of WM_USER with WPARAM W (default 1)
//   ketra-raw-client PATH sendv V HWND W L
//                                         one send of WM_USER in wire version V (1 or 2) with
//                                         WPARAM W and LPARAM L (decimal, any 64-bit pattern);
//                                         prints "reply STATUS RESULT vV" with the reply's version
//   ketra-raw-client PATH data HWND TAG TEXT
//                                         one data message (WM_COPYDATA) with tag TAG and TEXT's bytes
//   ketra-raw-client PATH dataannounce HWND SIZE
//                                         a data message announcing SIZE bytes and sending none;
//                                         prints the reply, then "then closed" if the owner closed
//   ketra-raw-client PATH datastall HWND SIZE
//                                         a data message announcing SIZE bytes, half of them
//                                         written, then "sent"; waits for stdin to close
//   ketra-raw-client PATH garbage         32 bytes that are no frame
//   ketra-raw-client PATH short           half a frame, then end of stream
//   ketra-raw-client PATH silent          connect, send nothing, wait for stdin to close
//   ketra-raw-client PATH noread HWND     a valid send, then never read; waits for stdin to close
//   ketra-raw-client PATH post HWND W DEADLINE
//                                         one post of WM_USER with WPARAM W to a .post socket;
//                                         DEADLINE: none (0, as older clients write), passed (a
//                                         second ago) or later (a minute from now)
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/wire/frame.h"
#include "runtime/window_messages.h"
#include "sys/unix_socket.h"

namespace wire = ketra::rt::wire;

namespace {

void WaitForStdinEnd() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

// Reads one reply and prints it: "reply STATUS RESULT", with " vVERSION" if asked; "closed" if
// the owner closed the connection first.
int ReportReply(int fd, bool withVersion = false) {
  std::uint8_t buf[wire::kReplySize];
  std::size_t have = 0;
  while (have < sizeof buf) {
    const ssize_t n = ::recv(fd, buf + have, sizeof buf - have, 0);
    if (n <= 0) {
      std::puts("closed");
      return 0;
    }
    have += static_cast<std::size_t>(n);
  }
  const auto reply = wire::DecodeReply(buf);
  if (!reply) {
    std::puts("garbled");
    return 1;
  }
  std::printf("reply %u %lld", reply->status, static_cast<long long>(reply->result));
  if (withVersion) std::printf(" v%u", unsigned{reply->version});
  std::puts("");
  return 0;
}

// A send in the given wire version, answered with the reply's version as well.
int SendInVersion(int fd, const std::uint8_t version, ketra::rt::HWND hwnd, const char* w, const char* l) {
  wire::Request request{wire::Kind::Send, 1, hwnd, ketra::rt::WM_USER, std::strtoull(w, nullptr, 0),
                        static_cast<ketra::rt::LPARAM>(std::strtoull(l, nullptr, 0)), 0};
  request.version = version;
  const auto bytes = wire::Encode(request);
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return ReportReply(fd, /*withVersion=*/true);
}

wire::RequestBytes DataRequest(ketra::rt::HWND hwnd, std::uint64_t tag, std::uint32_t size) {
  wire::Request request{wire::Kind::Send, 1, hwnd, ketra::rt::WM_COPYDATA, 0, static_cast<ketra::rt::LPARAM>(tag), 0};
  request.data = true;
  request.payloadSize = size;
  return wire::Encode(request);
}

int DataMode(int fd, const std::string& mode, ketra::rt::HWND hwnd, const char* arg4, const char* arg5) {
  if (mode == "data") {
    const std::string text = arg5;
    const auto request = DataRequest(hwnd, std::strtoull(arg4, nullptr, 0), static_cast<std::uint32_t>(text.size()));
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    return ReportReply(fd);
  }
  const auto size = static_cast<std::uint32_t>(std::strtoul(arg4, nullptr, 0));
  const auto request = DataRequest(hwnd, 0, size);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  if (mode == "dataannounce") {
    if (const int printed = ReportReply(fd); printed != 0) return printed;
    char c;
    if (::recv(fd, &c, 1, 0) == 0) std::puts("then closed");
    return 0;
  }
  const std::string half(size / 2, 'x');
  ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
  std::puts("sent");
  std::fflush(stdout);
  WaitForStdinEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ketra-raw-client PATH send|garbage|short|silent|noread [HWND]\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string mode = argv[2];
  if (mode == "sendv" && argc > 6) {
    auto connected = ketra::sys::unix_socket::Connect(path);
    if (!connected) {
      std::printf("refused %s\n", connected.error().Text().c_str());
      return 0;
    }
    return SendInVersion(connected->get(), static_cast<std::uint8_t>(std::strtoul(argv[3], nullptr, 0)),
                         static_cast<ketra::rt::HWND>(std::strtoul(argv[4], nullptr, 0)), argv[5], argv[6]);
  }
  const auto hwnd = argc > 3 ? static_cast<ketra::rt::HWND>(std::strtoul(argv[3], nullptr, 0)) : 0u;

  auto connected = ketra::sys::unix_socket::Connect(path);
  if (!connected) {
    std::printf("refused %s\n", connected.error().Text().c_str());
    return 0;
  }
  const int fd = connected->get();
  std::fflush(stdout);
  const ketra::rt::WPARAM wParam = argc > 4 ? std::strtoull(argv[4], nullptr, 0) : 1u;
  const auto send = wire::Encode(wire::Request{wire::Kind::Send, 1, hwnd, ketra::rt::WM_USER, wParam, 0, 0});
  if (mode == "send") {
    ::send(fd, send.data(), send.size(), MSG_NOSIGNAL);
    return ReportReply(fd);
  }
  if (mode == "post" && argc > 5) {
    const std::string when = argv[5];
    const std::uint32_t now = ketra::rt::GetTickCount();
    const std::uint32_t deadline = when == "passed" ? now - 1000 : when == "later" ? now + 60'000 : 0;
    const auto post = wire::Encode(wire::Request{wire::Kind::Post, 1, hwnd, ketra::rt::WM_USER, wParam, 0, deadline});
    ::send(fd, post.data(), post.size(), MSG_NOSIGNAL);
    return ReportReply(fd);
  }
  if ((mode == "data" && argc > 5) || ((mode == "dataannounce" || mode == "datastall") && argc > 4)) {
    return DataMode(fd, mode, hwnd, argv[4], argc > 5 ? argv[5] : "");
  }
  if (mode == "garbage") {
    std::uint8_t junk[wire::kFrameSize];  // no header: closed at once
    for (std::size_t i = 0; i < sizeof junk; ++i) junk[i] = static_cast<std::uint8_t>(i * 37 + 11);
    ::send(fd, junk, sizeof junk, MSG_NOSIGNAL);
    return ReportReply(fd);
  }
  if (mode == "short") {
    ::send(fd, send.data(), send.size() / 2, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    return ReportReply(fd);
  }
  if (mode == "silent") {
    std::puts("connected");
    std::fflush(stdout);
    WaitForStdinEnd();
    return 0;
  }
  if (mode == "noread") {
    ::send(fd, send.data(), send.size(), MSG_NOSIGNAL);
    std::puts("sent");
    std::fflush(stdout);
    WaitForStdinEnd();
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}

// ketra-bench-client: the client process of every benchmark figure. It talks to one server,
// times each round trip itself and prints client_lines.h records on standard output.
//
//   ketra-bench-client raw PATH   round trips of 32 bytes over a bare Unix socket at PATH
//                                 (a stream socket, or with --seqpacket a SEQPACKET one)
//   ketra-bench-client send HWND  round trips of ketra::rt::SendMessage to window HWND
//   ketra-bench-client post HWND  one burst of pipelined posts to window HWND
//
// A round-trip client first makes --warmup untimed trips (connecting on the way), then --reps
// repetitions of --count timed trips, one "rep" line each. With --wait-go it prints "ready"
// after the warm-up and starts only when "go" arrives on stdin, so that the driver can start
// many clients at once.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clients/client_lines.h"
#include "figures/stats.h"
#include "runtime/channel/channel.h"
#include "runtime/base/errors.h"
#include "runtime/window_messages.h"
#include "sys/unique_fd.h"
#include "sys/unix_socket.h"

namespace rt = ketra::rt;
using ketra::bench::MonotonicNs;

namespace {

constexpr std::size_t kFrameBytes = 32;  // the runtime's frame size, so the bare chain moves as much
constexpr std::size_t kPostWindow = 256;  // posts in flight before the oldest acknowledgement is read

struct Options {
  std::string path;
  rt::HWND hwnd = 0;
  rt::UINT msg = 0x0800;
  rt::WPARAM wParam = 1;
  rt::LPARAM lParam = 0;
  std::uint64_t count = 1000;
  int reps = 5;
  std::uint64_t warmup = 100;
  bool waitGo = false;
  bool seqPacket = false;
};

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

void WaitForGo(const Options& o) {
  if (!o.waitGo) return;
  std::cout << "ready" << std::endl;
  std::string line;
  if (!std::getline(std::cin, line) || line != "go") Fail("no go on stdin");
}

// A connected Unix socket.
class RawSocket {
 public:
  RawSocket(const std::string& path, bool seqPacket) : seqPacket_(seqPacket) {
    auto fd = ketra::sys::unix_socket::Connect(path, false, seqPacket ? SOCK_SEQPACKET : SOCK_STREAM);
    if (!fd) Fail("connect " + path + ": " + fd.error().Text());
    fd_ = std::move(*fd);
  }
  void RoundTrip() {
    std::array<unsigned char, kFrameBytes> frame{};
    if (::send(fd_.get(), frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
      Fail("send: " + std::string(std::strerror(errno)));
    }
    // On a stream socket the client waits in poll, as the runtime's channel does: a blocking
    // recv there is also woken when the server reads our request, one needless wake-up per
    // round trip. A SEQPACKET socket's blocking recv wakes for input only.
    std::size_t have = 0;
    while (have < frame.size()) {
      int flags = 0;
      if (!seqPacket_) {
        pollfd input{fd_.get(), POLLIN, 0};
        if (::poll(&input, 1, -1) < 0 && errno != EINTR) Fail("poll: " + std::string(std::strerror(errno)));
        flags = MSG_DONTWAIT;
      }
      const ssize_t n = ::recv(fd_.get(), frame.data() + have, frame.size() - have, flags);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) Fail("the server closed the connection");
      have += static_cast<std::size_t>(n);
    }
  }

 private:
  ketra::sys::UniqueFd fd_;
  bool seqPacket_;
};

// Warm-up, then the timed repetitions of `trip`, each printed as a rep line.
void TimedRoundTrips(const Options& o, const std::function<void()>& trip) {
  for (std::uint64_t i = 0; i < o.warmup; ++i) trip();
  WaitForGo(o);
  std::vector<double> latencies(o.count);
  for (int rep = 0; rep < o.reps; ++rep) {
    ketra::bench::RepLine line;
    line.count = o.count;
    line.startNs = MonotonicNs();
    std::int64_t before = line.startNs;
    for (std::uint64_t i = 0; i < o.count; ++i) {
      trip();
      const std::int64_t after = MonotonicNs();
      latencies[i] = static_cast<double>(after - before);
      before = after;
    }
    line.endNs = before;
    const ketra::bench::Latency l = ketra::bench::Summarize(latencies);
    line.p50Ns = static_cast<std::int64_t>(l.p50);
    line.p99Ns = static_cast<std::int64_t>(l.p99);
    line.maxNs = static_cast<std::int64_t>(l.max);
    std::cout << Format(line) << std::endl;
  }
}

void SendTrip(const Options& o) {
  rt::SetLastError(rt::ERROR_SUCCESS);
  const rt::LRESULT result = rt::SendMessage(o.hwnd, o.msg, o.wParam, o.lParam);
  if (const rt::DWORD error = rt::GetLastError(); error != rt::ERROR_SUCCESS) {
    Fail("SendMessage: " + rt::ErrorText(error));
  }
  if (result != 0) Fail("SendMessage answered " + std::to_string(result) + ", not 0");
}

void ReadAck(rt::Channel& channel, ketra::bench::PostLine& line) {
  rt::DWORD status = rt::ERROR_SUCCESS;
  rt::DWORD error = rt::ERROR_SUCCESS;
  if (!channel.ReadPostAck(rt::INFINITE, &status, &error)) Fail("post: " + rt::ErrorText(error));
  if (status == rt::ERROR_SUCCESS) {
    ++line.queued;
  } else if (status == rt::ERROR_NOT_ENOUGH_QUOTA) {
    ++line.refused;
  } else {
    Fail("post refused: " + rt::ErrorText(status));
  }
}

// As fast as one connection allows: up to kPostWindow requests in flight.
void PostBurst(const Options& o) {
  rt::DWORD error = rt::ERROR_SUCCESS;
  const std::unique_ptr<rt::Channel> channel = rt::Channel::Open(o.hwnd, KETRA_CONNECT_TIMEOUT_MS, &error);
  if (!channel) Fail("open: " + rt::ErrorText(error));
  WaitForGo(o);
  ketra::bench::PostLine line;
  line.startNs = MonotonicNs();
  while (line.written < o.count) {
    if (channel->UnacknowledgedPosts() >= kPostWindow) ReadAck(*channel, line);
    if (!channel->PostNoWait(o.msg, o.wParam, 0, &error)) Fail("post: " + rt::ErrorText(error));
    ++line.written;
  }
  while (channel->UnacknowledgedPosts() > 0) ReadAck(*channel, line);
  line.endNs = MonotonicNs();
  std::cout << Format(line) << std::endl;
}

void AddRoundTripOptions(CLI::App* command, Options& o) {
  command->add_option("--count", o.count, "timed round trips per repetition")->check(CLI::PositiveNumber);
  command->add_option("--reps", o.reps, "repetitions")->check(CLI::PositiveNumber);
  command->add_option("--warmup", o.warmup, "untimed round trips first");
  command->add_flag("--wait-go", o.waitGo, "print ready, then wait for go on stdin");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The client process of ketra-bench"};
  app.require_subcommand(1);
  Options o;
  CLI::App* raw = app.add_subcommand("raw", "round trips over a bare Unix socket");
  raw->add_option("path", o.path, "the server's socket")->required();
  raw->add_flag("--seqpacket", o.seqPacket, "a SEQPACKET socket instead of a stream socket");
  AddRoundTripOptions(raw, o);
  CLI::App* send = app.add_subcommand("send", "round trips of SendMessage");
  send->add_option("hwnd", o.hwnd, "the window")->required();
  send->add_option("--msg", o.msg, "message number");
  send->add_option("--wparam", o.wParam, "WParam");
  send->add_option("--lparam", o.lParam, "LParam");
  AddRoundTripOptions(send, o);
  CLI::App* post = app.add_subcommand("post", "one burst of pipelined posts");
  post->add_option("hwnd", o.hwnd, "the window")->required();
  post->add_option("--msg", o.msg, "message number");
  post->add_option("--wparam", o.wParam, "WParam");
  post->add_option("--count", o.count, "posts")->check(CLI::PositiveNumber);
  post->add_flag("--wait-go", o.waitGo, "print ready, then wait for go on stdin");
  CLI11_PARSE(app, argc, argv);

  try {
    if (raw->parsed()) {
      RawSocket socket(o.path, o.seqPacket);
      TimedRoundTrips(o, [&] { socket.RoundTrip(); });
    } else if (send->parsed()) {
      TimedRoundTrips(o, [&] { SendTrip(o); });
    } else {
      PostBurst(o);
    }
  } catch (const std::exception& e) {
    std::cerr << "ketra-bench-client: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

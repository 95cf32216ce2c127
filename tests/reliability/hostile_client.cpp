// ketra-hostile-client: a client that misbehaves on purpose against a window's two sockets
// (FOLDER/HWND for sends, FOLDER/HWND.post for posts), and says on stdout what came back.
// Counted messages are WM_CLIENT_MSG (0x0800): sends on channel 1, posts on channel 2.
//
//   ... FOLDER HWND burst N        N sends in one write; "replies N ok" if all answered 0 in order
//   ... FOLDER HWND split N        N sends cut across writes at odd places; "replies N ok"
//   ... FOLDER HWND postburst N    N posts in one write; "queued Q refused R"
//   ... FOLDER HWND postgarbage N  N posts then a garbled frame, one write; "acks K closed"
//   ... FOLDER HWND oversized      1 MiB that is no frame; "closed" once the owner hangs up
//   ... FOLDER HWND short          half a send, then end of stream; "closed" or "reply ..."
//   ... FOLDER HWND version        a send of protocol version 2; "closed" or "reply ..."
//   ... FOLDER HWND wrongkind      a post on the send socket; "closed" or "reply ..."
//   ... FOLDER HWND reserved       a send with a reserved field set; "closed" or "reply ..."
//   ... FOLDER HWND flood LIMIT    lowers its descriptor limit to LIMIT, then opens connections
//                                  (half a frame on each, both sockets in turn) until the limit;
//                                  "holding K", then waits for stdin to close
//   ... FOLDER HWND postwait N     N posts in one write, "written", then waits for stdin to close
//   ... FOLDER HWND silent         connects to both sockets, "connected", sends nothing, waits
//   ... FOLDER HWND noread N       N sends and N posts, "written", reads nothing until stdin
//                                  closes; then ends its writing and reads every reply:
//                                  "replies S acks P" (how many came on each socket)
//   ... FOLDER HWND sendlog        sends one after another for ever, one byte "." per reply
//   ... FOLDER HWND watch          a WATCH on the post socket; "reply S" or "closed"
//   ... FOLDER HWND watchmalformed a WATCH that names a message too; "reply S" or "closed"
//   ... FOLDER HWND watchtalk      a WATCH, then a post on the watching connection; after
//                                  "reply S", "closed" once the owner hangs up (records skipped)
//   ... FOLDER HWND postwatch      an uncounted post, its reply ("reply S"), then a WATCH on the
//                                  same connection; "closed" or "reply S"
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/wire/frame.h"
#include "sys/unique_fd.h"
#include "sys/unix_socket.h"

namespace {

namespace wire = ketra::rt::wire;
using ketra::sys::UniqueFd;

constexpr ketra::rt::UINT kClientMsg = 0x0800;
constexpr int kBoundMs = 30'000;

struct Target {
  std::string folder;
  ketra::rt::HWND hwnd = 0;
  std::string SendPath() const { return folder + "/" + std::to_string(hwnd); }
  std::string PostPath() const { return SendPath() + ".post"; }
};

UniqueFd Connect(const std::string& path) {
  auto fd = ketra::sys::unix_socket::Connect(path);
  return fd ? std::move(*fd) : UniqueFd();
}

UniqueFd MustConnect(const std::string& path) {
  auto fd = ketra::sys::unix_socket::Connect(path);
  if (!fd) {
    std::printf("refused %s\n", fd.error().Text().c_str());
    std::exit(0);
  }
  return std::move(*fd);
}

wire::Request Send(std::uint32_t seq, ketra::rt::HWND hwnd) {
  return {wire::Kind::Send, seq, hwnd, kClientMsg, 1, 0, 0};
}
wire::Request Post(std::uint32_t seq, ketra::rt::HWND hwnd) {
  return {wire::Kind::Post, seq, hwnd, kClientMsg, 2, 0, 0};
}

// Writes all of `bytes` (blocking); false once the owner has closed the connection.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::uint8_t> Frames(std::uint32_t count, wire::Request (*make)(std::uint32_t, ketra::rt::HWND),
                                 ketra::rt::HWND hwnd) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t seq = 1; seq <= count; ++seq) {
    const auto frame = wire::Encode(make(seq, hwnd));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

enum class Next { Reply, Closed, Garbled };

// Reads one reply frame, waiting at most kBoundMs.
Next ReadReply(int fd, wire::Reply* reply) {
  std::uint8_t buf[wire::kFrameSize];
  std::size_t have = 0;
  while (have < sizeof buf) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kBoundMs) <= 0) {
      std::puts("no answer in time");
      std::exit(1);
    }
    const ssize_t n = ::recv(fd, buf + have, sizeof buf - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Next::Closed;  // end of stream or ECONNRESET
    have += static_cast<std::size_t>(n);
  }
  const auto decoded = wire::DecodeReply(buf);
  if (!decoded) return Next::Garbled;
  *reply = *decoded;
  return Next::Reply;
}

// Reads `count` replies to requests numbered 1..count; all must be status 0, in order. On a
// wrong one it says so and ends the program (a writer thread may still be blocked).
void ExpectReplies(int fd, std::uint32_t count, ketra::rt::HWND hwnd) {
  for (std::uint32_t seq = 1; seq <= count; ++seq) {
    wire::Reply reply;
    const Next next = ReadReply(fd, &reply);
    if (next != Next::Reply || reply.seq != seq || reply.hwnd != hwnd || reply.status != 0) {
      std::printf("reply %u of %u wrong (%s, seq %u, status %u)\n", seq, count,
                  next == Next::Reply ? "frame" : next == Next::Closed ? "closed" : "garbled", reply.seq,
                  reply.status);
      std::fflush(stdout);
      std::_Exit(0);
    }
  }
  std::printf("replies %u ok\n", count);
}

// One frame, then whatever the owner answers: "closed", or the reply it gave.
void OneFrame(const Target& t, const wire::RequestBytes& frame) {
  const UniqueFd fd = MustConnect(t.SendPath());
  WriteAll(fd.get(), frame.data(), frame.size());
  wire::Reply reply;
  switch (ReadReply(fd.get(), &reply)) {
    case Next::Closed: std::puts("closed"); break;
    case Next::Garbled: std::puts("garbled"); break;
    case Next::Reply: std::printf("reply %u %lld\n", reply.status, static_cast<long long>(reply.result)); break;
  }
}

void WaitForStdinEnd() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

void Burst(const Target& t, std::uint32_t n) {
  const UniqueFd fd = MustConnect(t.SendPath());
  const auto bytes = Frames(n, &Send, t.hwnd);
  // The owner answers while we still write: read the replies on the way, or both ends fill up.
  std::thread writer([&] { WriteAll(fd.get(), bytes.data(), bytes.size()); });
  ExpectReplies(fd.get(), n, t.hwnd);
  writer.join();  // every reply came, so every frame was read
}

// Pieces of odd sizes (1, 31, 33, 7, ...). Between two pieces a whole send on a second
// connection makes a round trip through the same owner thread, so the owner has read the first
// piece before the second is written: it really meets frames in parts.
void Split(const Target& t, std::uint32_t n) {
  const UniqueFd fd = MustConnect(t.SendPath());
  const UniqueFd pacer = MustConnect(t.SendPath());
  const auto bytes = Frames(n, &Send, t.hwnd);
  const std::size_t pieces[] = {1, 31, 33, 7, 2, 50};
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t size = std::min(pieces[i % std::size(pieces)], bytes.size() - at);
    if (!WriteAll(fd.get(), bytes.data() + at, size)) break;
    at += size;
    const auto ping = wire::Encode(wire::Request{wire::Kind::Send, 1, t.hwnd, 0x0400, 0, 0, 0});
    wire::Reply pong;
    if (!WriteAll(pacer.get(), ping.data(), ping.size()) || ReadReply(pacer.get(), &pong) != Next::Reply) {
      std::puts("the pacing connection failed");
      return;
    }
  }
  ExpectReplies(fd.get(), n, t.hwnd);
}

void PostBurst(const Target& t, std::uint32_t n) {
  const UniqueFd fd = MustConnect(t.PostPath());
  const auto bytes = Frames(n, &Post, t.hwnd);
  std::thread writer([&] { WriteAll(fd.get(), bytes.data(), bytes.size()); });
  std::uint32_t queued = 0, refused = 0;
  for (std::uint32_t seq = 1; seq <= n; ++seq) {
    wire::Reply reply;
    const bool read = ReadReply(fd.get(), &reply) == Next::Reply && reply.seq == seq;
    if (read && reply.status == 0) {
      ++queued;
    } else if (read && reply.status == 1816) {
      ++refused;
    } else {
      std::printf("ack %u of %u wrong or missing\n", seq, n);
      std::fflush(stdout);
      std::_Exit(0);
    }
  }
  writer.join();
  std::printf("queued %u refused %u\n", queued, refused);
}

void PostGarbage(const Target& t, std::uint32_t n) {
  const UniqueFd fd = MustConnect(t.PostPath());
  auto bytes = Frames(n, &Post, t.hwnd);
  for (std::size_t i = 0; i < wire::kFrameSize; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  WriteAll(fd.get(), bytes.data(), bytes.size());
  std::uint32_t acks = 0;
  for (;;) {
    wire::Reply reply;
    const Next next = ReadReply(fd.get(), &reply);
    if (next == Next::Closed) break;
    if (next == Next::Garbled || reply.seq != acks + 1 || reply.status != 0) {
      std::printf("ack %u wrong\n", acks + 1);
      return;
    }
    ++acks;
  }
  std::printf("acks %u closed\n", acks);
}

void Oversized(const Target& t) {
  const UniqueFd fd = MustConnect(t.SendPath());
  std::vector<std::uint8_t> junk(1 << 20);
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 'K' : 'M');
  WriteAll(fd.get(), junk.data(), junk.size());  // fails part-way once the owner hangs up
  wire::Reply reply;
  std::puts(ReadReply(fd.get(), &reply) == Next::Closed ? "closed" : "answered");
}

void Flood(const Target& t, rlim_t limit) {
  const rlimit lowered{limit, limit};
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
    std::printf("setrlimit: %s\n", std::strerror(errno));
    return;
  }
  const auto half = wire::Encode(Send(1, t.hwnd));
  std::vector<UniqueFd> held;
  int failures = 0;
  for (std::size_t i = 0;; ++i) {
    UniqueFd fd = Connect(i % 2 == 0 ? t.SendPath() : t.PostPath());
    if (!fd) {
      if (errno == EMFILE || ++failures > 100) break;
      continue;
    }
    WriteAll(fd.get(), half.data(), half.size() / 2);
    held.push_back(std::move(fd));
  }
  std::printf("holding %zu\n", held.size());
  std::fflush(stdout);
  WaitForStdinEnd();
}

void PostWait(const Target& t, std::uint32_t n) {
  const UniqueFd fd = MustConnect(t.PostPath());
  const auto bytes = Frames(n, &Post, t.hwnd);
  WriteAll(fd.get(), bytes.data(), bytes.size());
  std::puts("written");
  std::fflush(stdout);
  WaitForStdinEnd();
}

void Silent(const Target& t) {
  const UniqueFd send = MustConnect(t.SendPath());
  const UniqueFd post = MustConnect(t.PostPath());
  std::puts("connected");
  std::fflush(stdout);
  WaitForStdinEnd();
}

// Counts the replies on `fd` until the owner closes the connection.
std::uint32_t CountReplies(int fd) {
  std::uint32_t count = 0;
  wire::Reply reply;
  while (ReadReply(fd, &reply) == Next::Reply) ++count;
  return count;
}

void NoRead(const Target& t, std::uint32_t n) {
  const UniqueFd send = MustConnect(t.SendPath());
  const UniqueFd post = MustConnect(t.PostPath());
  const auto sends = Frames(n, &Send, t.hwnd);
  const auto posts = Frames(n, &Post, t.hwnd);
  // A few thousand requests fit in the sockets' buffers, so these writes do not block.
  WriteAll(send.get(), sends.data(), sends.size());
  WriteAll(post.get(), posts.data(), posts.size());
  std::puts("written");
  std::fflush(stdout);
  WaitForStdinEnd();
  ::shutdown(send.get(), SHUT_WR);
  ::shutdown(post.get(), SHUT_WR);
  const std::uint32_t replies = CountReplies(send.get());
  const std::uint32_t acks = CountReplies(post.get());
  std::printf("replies %u acks %u\n", replies, acks);
}

void SendLog(const Target& t) {
  const UniqueFd fd = MustConnect(t.SendPath());
  for (std::uint32_t seq = 1;; ++seq) {
    const auto frame = wire::Encode(Send(seq, t.hwnd));
    wire::Reply reply;
    if (!WriteAll(fd.get(), frame.data(), frame.size()) || ReadReply(fd.get(), &reply) != Next::Reply) return;
    [[maybe_unused]] const ssize_t n = ::write(1, ".", 1);  // unbuffered: a kill loses no mark
  }
}

wire::Request Watch(ketra::rt::HWND hwnd) { return {wire::Kind::Watch, 1, hwnd, 0, 0, 0, 0}; }

// A WATCH (as `frame`), its reply, and for `talk` a post on the same connection afterwards,
// which a monitor must never write: the owner closes the connection (the records that came
// before are skipped).
void WatchThenTalk(const Target& t, const wire::RequestBytes& frame, bool talk) {
  const UniqueFd fd = MustConnect(t.PostPath());
  WriteAll(fd.get(), frame.data(), frame.size());
  wire::Reply reply;
  if (ReadReply(fd.get(), &reply) != Next::Reply) {
    std::puts("closed");
    return;
  }
  std::printf("reply %u\n", reply.status);
  if (!talk) return;
  const auto post = wire::Encode(Post(2, t.hwnd));
  WriteAll(fd.get(), post.data(), post.size());
  std::uint8_t skip[4096];
  for (;;) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, kBoundMs) <= 0) {
      std::puts("still open");
      return;
    }
    const ssize_t n = ::recv(fd.get(), skip, sizeof skip, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  std::puts("closed");
}

// A WATCH that is not the connection's first frame, written once the post before it was
// answered: the owner closes the connection instead of attaching a monitor.
void PostThenWatch(const Target& t) {
  auto post = Post(1, t.hwnd);
  post.msg = kClientMsg + 1;
  const UniqueFd fd = MustConnect(t.PostPath());
  for (const wire::RequestBytes& frame : {wire::Encode(post), wire::Encode(Watch(t.hwnd))}) {
    wire::Reply reply;
    if (!WriteAll(fd.get(), frame.data(), frame.size()) || ReadReply(fd.get(), &reply) != Next::Reply) {
      std::puts("closed");
      return;
    }
    std::printf("reply %u\n", reply.status);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ketra-hostile-client FOLDER HWND MODE [N]\n");
    return 2;
  }
  const Target t{argv[1], static_cast<ketra::rt::HWND>(std::strtoul(argv[2], nullptr, 10))};
  const std::string mode = argv[3];
  const auto n = static_cast<std::uint32_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0);
  wire::RequestBytes frame = wire::Encode(Send(1, t.hwnd));
  if (mode == "burst") {
    Burst(t, n);
  } else if (mode == "split") {
    Split(t, n);
  } else if (mode == "postburst") {
    PostBurst(t, n);
  } else if (mode == "postgarbage") {
    PostGarbage(t, n);
  } else if (mode == "oversized") {
    Oversized(t);
  } else if (mode == "short") {
    const UniqueFd fd = MustConnect(t.SendPath());
    WriteAll(fd.get(), frame.data(), frame.size() / 2);
    ::shutdown(fd.get(), SHUT_WR);
    wire::Reply reply;
    std::puts(ReadReply(fd.get(), &reply) == Next::Closed ? "closed" : "answered");
  } else if (mode == "version") {
    frame[2] = 3;  // a version no owner speaks
    OneFrame(t, frame);
  } else if (mode == "wrongkind") {
    OneFrame(t, wire::Encode(Post(1, t.hwnd)));
  } else if (mode == "reserved") {
    frame[wire::kMaxRequestSize - 1] = 1;  // the reserved word of a version-2 request
    OneFrame(t, frame);
  } else if (mode == "flood") {
    Flood(t, n);
  } else if (mode == "postwait") {
    PostWait(t, n);
  } else if (mode == "silent") {
    Silent(t);
  } else if (mode == "noread") {
    NoRead(t, n);
  } else if (mode == "sendlog") {
    SendLog(t);
  } else if (mode == "watch" || mode == "watchtalk") {
    WatchThenTalk(t, wire::Encode(Watch(t.hwnd)), mode == "watchtalk");
  } else if (mode == "postwatch") {
    PostThenWatch(t);
  } else if (mode == "watchmalformed") {
    auto watch = Watch(t.hwnd);
    watch.msg = kClientMsg;
    WatchThenTalk(t, wire::Encode(watch), false);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  std::fflush(stdout);
  return 0;
}

// Fuzz target: one client connection to a real window, served by the real owner-side code. The
// window lives in this process, in a private runtime folder; the input is written to the
// window's send socket (served inside this thread's PeekMessage) or to its post socket (served
// by the process's post service thread), then the client end is shut for writing and every
// reply is read until the owner closes the connection.
//
// Input: byte 0 bit 0 chooses the socket (0 send, 1 post); byte 1 how the stream is cut into
// writes (1 to 256 bytes, the owner pumping between them); the rest is the stream. To let
// mutations reach the window procedure, each whole 32-byte piece is adjusted before it is
// written: its hwnd field is XORed with the window's handle (so 0 names the window), and a
// non-zero SEND or POST deadline field counts milliseconds from now.
//
// Checked on every input, against the decoder's reading of the same bytes:
//   - exactly one reply per request (a notification gets none, and is sent without a deadline so
//     that it always runs) up to the first frame that does not belong on the socket
//     (a WATCH belongs on the post socket only as the first frame, and one naming the window
//     makes the connection a monitor: nothing after it is answered),
//     in order, with the request's seq and hwnd; then the owner closes the connection, also
//     when the stream simply ends (a trailing partial frame gets no reply);
//   - status 1400 exactly for requests naming another window; a SEND is answered 0 with the
//     procedure's result, or 1460 (only if it carried a deadline) without running it;
//   - a POST is answered 0, or 1460 (only if it carried a deadline) without being queued;
//   - a data message is answered as a SEND, its procedure given the request's tag and payload
//     size; one announcing more than the limit gets the data-too-large status and ends the
//     connection; a SEND of WM_COPYDATA without data is answered 87 without running;
//   - the procedure ran once per SEND answered 0 and per notification to the window (one of
//     WM_COPYDATA excepted), with that message, in order; every POST answered 0 is
//     in this thread's queue, once, in order, and nothing else is.
// A connection that does not close within 10 s is reported as a hang.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/wire/frame.h"
#include "runtime/transport/handle_space.h"
#include "runtime/withdraw_windows.h"
#include "runtime/thread/current_loop.h"
#include "runtime/window_messages.h"
#include "sys/deadline.h"
#include "sys/unique_fd.h"

namespace {

namespace rt = ketra::rt;
namespace wire = ketra::rt::wire;

constexpr std::uint64_t kHangMs = 10'000;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "connection_fuzzer: %s\n", what);
  std::abort();
}

struct Call {
  rt::UINT msg;
  rt::WPARAM wParam;
  rt::LPARAM lParam;  // a data message's: its tag
  std::uint64_t dataSize;  // a data message's payload; 0 for any other
};

// Calls of the window procedure since the input began; the procedure runs on this thread only.
std::vector<Call> gCalls;

rt::LRESULT Result(rt::UINT msg, rt::WPARAM wParam, rt::LPARAM lParam) {
  // Unsigned arithmetic: it wraps by definition, the conversion back is modular since C++20.
  return static_cast<rt::LRESULT>((msg * 2654435761u ^ wParam) + static_cast<std::uint64_t>(lParam));
}

// A data message is recorded and answered by its tag, as the request carries it on the wire.
rt::LRESULT Procedure(rt::HWND, rt::UINT msg, rt::WPARAM wParam, rt::LPARAM lParam) {
  std::uint64_t dataSize = 0;
  if (msg == rt::WM_COPYDATA) {
    const auto* data = reinterpret_cast<const rt::COPYDATA*>(lParam);
    lParam = static_cast<rt::LPARAM>(data->tag);
    dataSize = data->dataSize;
  }
  gCalls.push_back({msg, wParam, lParam, dataSize});
  return Result(msg, wParam, lParam);
}

rt::HWND gWindow = 0;
std::string gFolder;

std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void Put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

ketra::sys::UniqueFd ConnectTo(rt::handles::Port port) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = rt::handles::SocketPath(gFolder, gWindow, port);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ketra::sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  Require(static_cast<bool>(fd), "socket");
  Require(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "connect");
  Require(::fcntl(fd.get(), F_SETFL, O_NONBLOCK) == 0, "fcntl");
  return fd;
}

// Runs what the owner has to do now and collects the posted messages it hands out.
void PumpOwner(std::deque<rt::MSG>& posted) {
  rt::MSG m;
  while (rt::PeekMessage(&m, 0, 0, 0, rt::PM_REMOVE)) posted.push_back(m);
}

// The client's end of the connection: replies as they come, end of stream once closed.
struct ClientEnd {
  ketra::sys::UniqueFd fd;
  std::vector<std::uint8_t> in;
  bool closed = false;

  void ReadAvailable() {
    std::uint8_t buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
      if (n > 0) {
        in.insert(in.end(), buf, buf + n);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed = true;  // ECONNRESET counts as closed
      if (n < 0 && errno == EINTR) continue;
      return;
    }
  }
};

// Waits for the owner to have something to do or for replies to arrive.
void WaitForProgress(ClientEnd& client, bool ownerServes, std::uint64_t hangAt) {
  const std::uint64_t now = rt::MonotonicMs();
  Require(now < hangAt, "the owner neither answered nor closed the connection");
  if (ownerServes) {
    rt::DWORD error = 0;
    rt::ThreadEventLoop* const loop = rt::CurrentLoop(&error);
    Require(loop != nullptr, "the owner thread has no queue");
    loop->WaitForEvents(ketra::sys::Deadline::AfterMs(hangAt - now), client.fd.get());
  } else {
    pollfd p{client.fd.get(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(hangAt - now));
  }
}

// The window's names and the folder go when libFuzzer ends the run (it leaves through exit()).
void RemoveFolder() {
  rt::WithdrawProcessWindows();
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/ketra-fuzz-XXXXXX";
  Require(::mkdtemp(name) != nullptr, "mkdtemp");
  ::setenv("KETRA_RUNTIME_DIR", name, 1);
  gFolder = name;
  std::atexit(&RemoveFolder);
  gWindow = rt::CreateHiddenWindow(&Procedure);
  Require(gWindow != 0, "cannot create the window");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool post = (data[0] & 1) != 0;
  const std::size_t piece = 1 + data[1];
  std::vector<std::uint8_t> stream(data + 2, data + size);
  const std::uint32_t now = static_cast<std::uint32_t>(rt::MonotonicMs());
  // Frames of either version, each as long as its header says, a data message's with the payload
  // that follows it (none past the limit: the owner reads no more there); the walk stops at the
  // first header of no version (the owner closes there), and at a request not whole.
  const auto frameAt = [&stream](std::size_t at) -> std::size_t {
    if (at + wire::kHeaderSize > stream.size()) return 0;
    const std::size_t frame = wire::RequestSizeOf(&stream[at]);
    if (at + frame > stream.size()) return 0;
    const auto r = frame != 0 ? wire::DecodeRequest(&stream[at]) : std::nullopt;
    if (!r || !r->data || r->payloadSize > rt::kDataLimit) return frame;
    return at + frame + r->payloadSize <= stream.size() ? frame + r->payloadSize : 0;
  };
  for (std::size_t at = 0, frame = frameAt(0); frame != 0; at += frame, frame = frameAt(at)) {
    std::uint8_t* f = &stream[at];
    Put32(f + 8, Get32(f + 8) ^ gWindow);
    const auto kind = static_cast<wire::Kind>(f[3]);
    const bool timed = kind == wire::Kind::Send || kind == wire::Kind::Post;
    const std::size_t deadlineAt = f[2] == wire::kVersion1 ? 24 : 32;
    // A notification gets no reply, so the check could not tell one dropped for time from one
    // lost: it goes without a deadline, and must always run.
    const auto decoded = wire::DecodeRequest(f);
    if (decoded && decoded->notify) {
      Put32(f + deadlineAt, 0);
    } else if (timed && Get32(f + deadlineAt) != 0) {
      const std::uint32_t deadline = now + Get32(f + deadlineAt);
      Put32(f + deadlineAt, deadline == 0 ? 1 : deadline);
    }
  }

  // What the owner must answer: the requests before the first frame that does not belong here.
  // On the post socket a WATCH belongs only as the first frame; one naming this window makes the
  // connection a monitor, which takes nothing more (no procedure runs meanwhile, so no record
  // comes either). A HUNG question belongs there anywhere a POST does.
  const wire::Kind expectedKind = post ? wire::Kind::Post : wire::Kind::Send;
  std::vector<wire::Request> requests;
  for (std::size_t at = 0, frame = frameAt(0); frame != 0; at += frame, frame = frameAt(at)) {
    const auto r = wire::DecodeRequest(&stream[at]);
    const bool watch = r && post && r->kind == wire::Kind::Watch && requests.empty();
    const bool hung = r && post && r->kind == wire::Kind::Hung;
    if (!r || (r->kind != expectedKind && !watch && !hung)) break;
    requests.push_back(*r);
    if (watch && r->hwnd == gWindow) break;
    if (r->data && r->payloadSize > rt::kDataLimit) break;  // answered, then closed
  }

  gCalls.clear();
  std::deque<rt::MSG> posted;
  ClientEnd client;
  client.fd = ConnectTo(post ? rt::handles::Port::Post : rt::handles::Port::Send);
  const std::uint64_t hangAt = rt::MonotonicMs() + kHangMs;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min(piece, stream.size() - at);
    const ssize_t w = ::send(client.fd.get(), &stream[at], n, MSG_NOSIGNAL);
    if (w > 0) {
      at += static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      client.ReadAvailable();
      if (!post) PumpOwner(posted);
      WaitForProgress(client, !post, hangAt);
    } else {
      break;  // EPIPE / ECONNRESET: the owner closed on a malformed frame
    }
    if (!post) PumpOwner(posted);
    client.ReadAvailable();
    if (client.closed) break;
  }
  ::shutdown(client.fd.get(), SHUT_WR);
  while (!client.closed) {
    if (!post) PumpOwner(posted);
    client.ReadAvailable();
    if (!client.closed) WaitForProgress(client, !post, hangAt);
  }
  PumpOwner(posted);

  Require(client.in.size() % wire::kReplySize == 0, "a partial reply");
  const auto answered = static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(), [](const wire::Request& q) { return !q.notify; }));
  Require(client.in.size() / wire::kReplySize == answered, "not one reply per request (notifications excepted)");
  std::size_t calls = 0;
  std::size_t queued = 0;
  std::size_t replies = 0;
  for (const wire::Request& q : requests) {
    if (q.notify) {
      // No reply; the procedure runs for one to the window, unless it would carry a pointer.
      if (q.hwnd == gWindow && q.msg != rt::WM_COPYDATA) {
        Require(calls < gCalls.size(), "a notification to the window did not run");
        const Call& c = gCalls[calls++];
        Require(c.msg == q.msg && c.wParam == q.wParam && c.lParam == q.lParam && c.dataSize == 0,
                "the procedure got another message than the notification");
      }
      continue;
    }
    const auto a = wire::DecodeReply(&client.in[replies++ * wire::kReplySize]);
    Require(a.has_value(), "a reply that does not decode");
    Require(a->version == q.version, "a reply in another version than its request");
    Require(a->seq == q.seq && a->hwnd == q.hwnd, "a reply out of order");
    if (q.data && q.payloadSize > rt::kDataLimit) {
      Require(a->status == rt::ERROR_DATA_TOO_LARGE && a->result == 0, "a payload over the limit not refused");
      continue;
    }
    if (q.hwnd != gWindow) {
      Require(a->status == rt::ERROR_INVALID_WINDOW_HANDLE && a->result == 0, "another window's request not refused");
      continue;
    }
    if (q.kind == wire::Kind::Watch) {
      Require(a->status == rt::ERROR_SUCCESS && a->result == 0, "a WATCH of the window refused");
    } else if (q.kind == wire::Kind::Hung) {
      Require(a->status == rt::ERROR_SUCCESS && (a->result == 0 || a->result == 1), "a HUNG question not answered");
    } else if (post && a->status == rt::ERROR_TIMEOUT) {
      Require(q.deadline != 0 && a->result == 0, "a post refused for time without a deadline");
    } else if (post) {
      Require(a->status == rt::ERROR_SUCCESS && a->result == 0, "a post not queued");
      Require(queued < posted.size(), "an acknowledged post is not in the queue");
      const rt::MSG& m = posted[queued++];
      Require(m.hwnd == gWindow && m.message == q.msg && m.wParam == q.wParam && m.lParam == q.lParam,
              "a posted message differs from its request");
    } else if (a->status == rt::ERROR_TIMEOUT) {
      Require(q.deadline != 0 && a->result == 0, "a time-out without a deadline");
    } else if (q.msg == rt::WM_COPYDATA && !q.data) {
      Require(a->status == rt::ERROR_INVALID_PARAMETER && a->result == 0, "a pointer-carrying WM_COPYDATA ran");
    } else {
      Require(a->status == rt::ERROR_SUCCESS, "a send neither run nor timed out");
      // A version-1 sender gets the low 32 bits of the result.
      const rt::LRESULT whole = Result(q.msg, q.wParam, q.lParam);
      const rt::LRESULT expected = q.version == wire::kVersion1 ? static_cast<std::int32_t>(whole) : whole;
      Require(a->result == expected, "a send with the wrong result");
      Require(calls < gCalls.size(), "a send answered without running");
      const Call& c = gCalls[calls++];
      Require(c.msg == q.msg && c.wParam == q.wParam && c.lParam == q.lParam, "the procedure got another message");
      Require(c.dataSize == q.payloadSize, "the procedure got another payload's size");
    }
  }
  Require(calls == gCalls.size(), "the procedure ran for a request not answered 0");
  Require(queued == posted.size(), "a message in the queue that no acknowledged post put there");
  return 0;
}

#include "runtime/channel/channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "runtime/base/broadcast_scope.h"
#include "runtime/base/cancel_request.h"
#include "runtime/base/clock.h"
#include "runtime/thread/current_loop.h"
#include "runtime/base/errors.h"
#include "runtime/wire/frame.h"
#include "runtime/transport/handle_space.h"
#include "runtime/post/post_bound.h"
#include "sys/deadline.h"
#include "sys/system.h"

namespace ketra::rt {

namespace {

wire::Request MakeRequest(wire::Kind kind, std::uint32_t seq, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  wire::Request request;
  request.kind = kind;
  request.seq = seq;
  request.hwnd = hwnd;
  request.msg = msg;
  request.wParam = wParam;
  request.lParam = lParam;
  request.broadcast = BroadcastScope::Active();
  return request;
}

}  // namespace

// One socket of a channel: requests out, replies in, each reply read whole.
class ChannelSocket {
 public:
  bool open() const { return static_cast<bool>(fd_); }
  void Close() {
    fd_.reset();
    have_ = 0;
  }
  // Within the call's deadline: an owner that accepts no connection (stopped, its backlog full)
  // fails the call with ERROR_TIMEOUT, and nothing was written.
  bool Connect(HWND hwnd, handles::Port port, const sys::Deadline& deadline, DWORD* error) {
    fd_ = handles::Connect(hwnd, port, deadline, error);
    have_ = 0;
    return open();
  }

  // The socket is blocking, so EAGAIN is rare (a full buffer under a send time-out, or a
  // transient refusal): wait for room and go on, within the call's deadline. EPIPE / ECONNRESET
  // mean the owner closed the connection before taking the request (see `unsent`); any other
  // failure is this process's own and keeps its number.
  bool Write(const wire::Request& request, const sys::Deadline& deadline, DWORD* error) {
    const auto bytes = wire::Encode(request);
    return WriteBytes(std::span(bytes.data(), bytes.size()), deadline, error);
  }

  // A data message's payload after its request: as much as the socket takes at each turn, waiting
  // for room within the call's deadline, so that a slow reader never holds us past it. (Meanwhile
  // this thread's own windows wait: the owner's thread reads payloads as they come, never waiting
  // for us, so only an owner that is itself writing a payload to us can hold this up, until the
  // time-out.)
  bool WritePayload(std::span<const std::uint8_t> bytes, const sys::Deadline& deadline, DWORD* error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto n = sys::Send(fd_.get(), bytes.subspan(done), MSG_DONTWAIT);
      if (n) {
        done += *n;
        continue;
      }
      const int code = n.error().code();
      if (code == EAGAIN || code == EWOULDBLOCK) {
        pollfd p{fd_.get(), POLLOUT, 0};
        const auto ready = sys::Poll({&p, 1}, deadline);
        if (!ready) return Fail(ErrorFromSystem(ready.error()), error);
        if (*ready == 0 && deadline.Passed()) return Fail(ERROR_TIMEOUT, error);
        continue;
      }
      // The owner closed half-way through the payload: its window is gone.
      if (code == EPIPE || code == ECONNRESET) return Lost(/*requestTaken=*/true, error);
      return Fail(ErrorFromSystem(n.error()), error);
    }
    return true;
  }

  // A request whose writer never waits past `deadline` for room: a notification, whose owner may
  // read nothing for a long time while nothing of ours waits for it.
  bool WriteWithin(const wire::Request& request, const sys::Deadline& deadline, DWORD* error) {
    const auto bytes = wire::Encode(request);
    std::span<const std::uint8_t> rest(bytes.data(), bytes.size());
    bool started = false;
    while (!rest.empty()) {
      const auto n = sys::Send(fd_.get(), rest, MSG_DONTWAIT);
      if (n) {
        rest = rest.subspan(*n);
        started = true;
        continue;
      }
      const int code = n.error().code();
      if (code == EAGAIN || code == EWOULDBLOCK) {
        pollfd p{fd_.get(), POLLOUT, 0};
        const auto ready = sys::Poll({&p, 1}, deadline);
        if (!ready) return Fail(ErrorFromSystem(ready.error()), error);
        if (*ready == 0 && deadline.Passed()) return Fail(ERROR_TIMEOUT, error);  // half a frame: closed
        continue;
      }
      if (code == EPIPE || code == ECONNRESET) return Lost(/*requestTaken=*/started, error);
      return Fail(ErrorFromSystem(n.error()), error);
    }
    return true;
  }

 private:
  bool WriteBytes(std::span<const std::uint8_t> bytes, const sys::Deadline& deadline, DWORD* error) {
    std::size_t done = 0;
    int transient = 0;
    while (done < bytes.size()) {
      const auto n = sys::Send(fd_.get(), bytes.subspan(done), 0);
      if (n) {
        done += *n;
        continue;
      }
      const int code = n.error().code();
      if ((code == EAGAIN || code == EWOULDBLOCK) && ++transient <= kTransientRetries) {
        pollfd p{fd_.get(), POLLOUT, 0};
        const auto ready = sys::Poll({&p, 1}, deadline);
        if (!ready) return Fail(ErrorFromSystem(ready.error()), error);
        if (*ready == 0 && deadline.Passed()) return Fail(ERROR_TIMEOUT, error);
        continue;
      }
      if (code == EPIPE || code == ECONNRESET) return Lost(/*requestTaken=*/false, error);
      return Fail(ErrorFromSystem(n.error()), error);
    }
    return true;
  }

 public:
  // Waits for one reply until the deadline. While waiting, a thread that owns windows keeps
  // delivering the messages sent to them.
  bool Read(const sys::Deadline& deadline, wire::Reply* reply, DWORD* error, bool serveOwnWindows = true,
            int cancelFd = -1) {
    ThreadEventLoop* own = serveOwnWindows ? CurrentLoopIfAny() : nullptr;
    for (;;) {
      // Never a blocking recv: on a stream socket it sleeps on a wait queue that the peer's
      // reading of our request also wakes (to say there is room to write again), which would
      // cost a needless wake-up of this thread on every round trip. poll below wakes for input
      // only.
      const auto n = sys::Receive(fd_.get(), std::span(buf_).subspan(have_), MSG_DONTWAIT);
      if (n && *n > 0) {
        have_ += *n;
        if (have_ < sizeof buf_) continue;
        have_ = 0;
        const auto decoded = wire::DecodeReply(buf_);
        // Our requests are of wire::kVersion, and so must their replies be.
        if (!decoded || decoded->version != wire::kVersion) {
          Close();
          *error = ERROR_RUNTIME_UNAVAILABLE;  // not our protocol: nothing sensible to go on with
          return false;
        }
        *reply = *decoded;
        return true;
      }
      // End of file: the owner took the request and closed without answering (the window died
      // meanwhile). ECONNRESET: it closed with the request still unread (dropped as idle, or
      // the whole process ended).
      if (n) return Lost(/*requestTaken=*/true, error);
      const int code = n.error().code();
      if (code == ECONNRESET) return Lost(/*requestTaken=*/false, error);
      if (code != EAGAIN && code != EWOULDBLOCK) return Fail(ErrorFromSystem(n.error()), error);
      bool inTime;
      if (own != nullptr) {
        own->Pump();
        inTime = own->WaitForEvents(deadline, fd_.get(), cancelFd);
      } else {
        pollfd p[2] = {{fd_.get(), POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const auto ready = sys::Poll(std::span(p, cancelFd >= 0 ? 2u : 1u), deadline);
        if (!ready) return Fail(ErrorFromSystem(ready.error()), error);
        inTime = *ready != 0;
      }
      if (CancelRequested(cancelFd)) {
        // As at a time-out: a late reply would be mistaken for the next one's.
        Close();
        *error = ERROR_CANCELLED;
        return false;
      }
      if (!inTime && deadline.Passed()) {
        // A late reply would be mistaken for the next one's: start afresh next time.
        Close();
        *error = ERROR_TIMEOUT;
        return false;
      }
    }
  }

  bool lost = false;  // the owner closed the connection (not our own time-out)
  // ... and had not taken the last request off it: that request never reached a procedure, so
  // it may go again on a new connection.
  bool unsent = false;

 private:
  // A send that the kernel refuses again and again although poll says there is room is not
  // transient: give up with its own error rather than spin.
  static constexpr int kTransientRetries = 100;

  bool Fail(DWORD code, DWORD* error) {
    Close();  // a half-written request or a late reply would garble the next exchange
    *error = code;
    return false;
  }
  bool Lost(bool requestTaken, DWORD* error) {
    lost = true;
    unsent = !requestTaken;
    return Fail(ERROR_INVALID_WINDOW_HANDLE, error);
  }

  sys::UniqueFd fd_;
  std::uint8_t buf_[wire::kReplySize]{};
  std::size_t have_ = 0;
};

class Channel::Impl {
 public:
  ChannelSocket send;
  ChannelSocket post;
  std::uint32_t seq = 0;
};

Channel::Channel(Key, HWND hwnd, std::unique_ptr<Impl> impl) : hwnd_(hwnd), impl_(std::move(impl)) {}
Channel::~Channel() = default;

std::unique_ptr<Channel> Channel::Open(HWND hwnd, UINT timeoutMs, DWORD* error) {
  auto impl = std::make_unique<Impl>();
  if (!impl->send.Connect(hwnd, handles::Port::Send, sys::Deadline::AfterMs(timeoutMs), error)) return nullptr;
  return std::make_unique<Channel>(Key{}, hwnd, std::move(impl));
}

std::unique_ptr<Channel> Channel::Unconnected(HWND hwnd) {
  return std::make_unique<Channel>(Key{}, hwnd, std::make_unique<Impl>());
}

bool Channel::Connected() const { return impl_->send.open() || impl_->post.open(); }

bool Channel::ConnectionLost() const { return impl_->send.lost || impl_->post.lost; }
bool Channel::LostBeforeTaken() const { return impl_->send.unsent || impl_->post.unsent; }

// A connection that the owner closed before it took the request (it drops idle connections at
// its cap, or the close raced our write) is made again once, transparently: that message never
// reached a procedure, so it cannot run twice. A second loss, or a connect that fails, means the
// window is gone.
bool Channel::Send(UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs, LRESULT* result, DWORD* error,
                   UINT flags, int cancelFd) {
  if (msg == WM_COPYDATA) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  return SendRequest(msg, wParam, lParam, nullptr, timeoutMs, result, error, flags, cancelFd);
}

bool Channel::SendData(WPARAM wParam, const DataPayload& data, UINT timeoutMs, LRESULT* result, DWORD* error,
                       UINT flags, int cancelFd) {
  if (data.size > kDataLimit) {
    *error = ERROR_DATA_TOO_LARGE;
    return false;
  }
  return SendRequest(WM_COPYDATA, wParam, static_cast<LPARAM>(data.tag), &data, timeoutMs, result, error, flags,
                     cancelFd);
}

bool Channel::SendRequest(UINT msg, WPARAM wParam, LPARAM lParam, const DataPayload* data, UINT timeoutMs,
                          LRESULT* result, DWORD* error, UINT flags, int cancelFd) {
  const sys::Deadline deadline = DeadlineIn(timeoutMs);
  const std::uint32_t wireDeadline = timeoutMs != INFINITE ? WireDeadline(timeoutMs) : 0;
  if ((flags & SMTO_ABORTIFHUNG) != 0 && OwnerHung(timeoutMs)) {
    *error = ERROR_TIMEOUT;  // never sent
    return false;
  }
  for (int attempt = 0;; ++attempt) {
    if (SendOnce(msg, wParam, lParam, data, deadline, wireDeadline, result, error, flags, cancelFd)) return true;
    if (attempt > 0 || !impl_->send.unsent) return false;
  }
}

// The owning process's post service answers at once whether the window's owner thread is hung,
// even while that thread is busy, on a connection of its own so that no post's acknowledgement
// waits behind it. An owner that does not know the question (it closes the connection), or whose
// window is gone, is taken as not hung: the send then goes on and meets whatever the matter is. A
// process that gives no answer within the bound (it is stopped) is hung.
bool Channel::OwnerHung(UINT timeoutMs) {
  const sys::Deadline bound = sys::Deadline::AfterMs(std::min<UINT>(timeoutMs, kPostTimeoutMs));
  ChannelSocket question;
  DWORD error = ERROR_SUCCESS;
  wire::Request request = MakeRequest(wire::Kind::Hung, 1, hwnd_, 0, 0, 0);
  request.broadcast = false;
  wire::Reply reply;
  if (!question.Connect(hwnd_, handles::Port::Post, bound, &error) || !question.Write(request, bound, &error) ||
      !question.Read(bound, &reply, &error, /*serveOwnWindows=*/false)) {
    return error == ERROR_TIMEOUT;
  }
  return reply.status == ERROR_SUCCESS && reply.result == 1;
}

bool Channel::SendOnce(UINT msg, WPARAM wParam, LPARAM lParam, const DataPayload* data, const sys::Deadline& deadline,
                       std::uint32_t wireDeadline, LRESULT* result, DWORD* error, UINT flags, int cancelFd) {
  ChannelSocket& s = impl_->send;
  s.lost = false;
  s.unsent = false;
  if (!s.open() && !s.Connect(hwnd_, handles::Port::Send, deadline, error)) return false;
  wire::Request request = MakeRequest(wire::Kind::Send, ++impl_->seq, hwnd_, msg, wParam, lParam);
  request.deadline = wireDeadline;
  if (data != nullptr) {
    request.data = true;
    request.payloadSize = static_cast<std::uint32_t>(data->size);
  }
  if (!s.Write(request, deadline, error)) return false;
  if (data != nullptr && data->size > 0 &&
      !s.WritePayload({static_cast<const std::uint8_t*>(data->bytes), data->size}, deadline, error)) {
    return false;
  }
  wire::Reply reply;
  if (!s.Read(deadline, &reply, error, (flags & SMTO_BLOCK) == 0, cancelFd)) return false;
  if (reply.seq != request.seq) {
    s.Close();
    *error = ERROR_RUNTIME_UNAVAILABLE;
    return false;
  }
  if (reply.status != ERROR_SUCCESS) {
    *error = reply.status;
    return false;
  }
  *result = reply.result;
  return true;
}

// On the send connection, so that the owner takes it before any send written after it. A
// connection the owner dropped before taking it is made again once, as for a send.
bool Channel::Notify(UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error) {
  if (msg == WM_COPYDATA) {
    *error = ERROR_MESSAGE_SYNC_ONLY;
    return false;
  }
  const auto deadline = sys::Deadline::AfterMs(kPostTimeoutMs);
  ChannelSocket& s = impl_->send;
  for (int attempt = 0;; ++attempt) {
    s.lost = false;
    s.unsent = false;
    if (!s.open() && !s.Connect(hwnd_, handles::Port::Send, deadline, error)) return false;
    wire::Request request = MakeRequest(wire::Kind::Send, ++impl_->seq, hwnd_, msg, wParam, lParam);
    request.notify = true;
    if (s.WriteWithin(request, deadline, error)) return true;
    if (attempt > 0 || !s.unsent) return false;
  }
}

// With acknowledgements outstanding a lost connection cannot be made again: they are lost with
// it, and the caller must learn so. With none outstanding a post reconnects once, as a send does.
bool Channel::PostNoWait(UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error) {
  if (msg == WM_COPYDATA) {
    *error = ERROR_MESSAGE_SYNC_ONLY;
    return false;
  }
  return WritePost(msg, wParam, lParam, sys::Deadline::AfterMs(kPostTimeoutMs), error);
}

// The connect and the frame share one deadline: time spent waiting for an owner that accepts
// slowly is taken from the owner's time to queue the post, never added to it.
bool Channel::WritePost(UINT msg, WPARAM wParam, LPARAM lParam, const sys::Deadline& takeBy, DWORD* error) {
  ChannelSocket& s = impl_->post;
  for (int attempt = 0;; ++attempt) {
    if (!s.open()) {
      s.lost = false;
      s.unsent = false;
      if (unacknowledged_ != 0) {
        *error = ERROR_INVALID_WINDOW_HANDLE;
        return false;
      }
      if (!s.Connect(hwnd_, handles::Port::Post, takeBy, error)) return false;
    }
    wire::Request request = MakeRequest(wire::Kind::Post, ++impl_->seq, hwnd_, msg, wParam, lParam);
    request.deadline = WireDeadline(static_cast<std::uint32_t>(takeBy.TimeoutMs()));
    if (s.Write(request, sys::Deadline::Never(), error)) {
      ++unacknowledged_;
      return true;
    }
    const bool again = attempt == 0 && s.unsent && unacknowledged_ == 0;
    unacknowledged_ = 0;
    if (!again) return false;
  }
}

bool Channel::ReadPostAck(UINT timeoutMs, DWORD* status, DWORD* error) {
  return ReadPostAck(DeadlineIn(timeoutMs), status, error);
}

bool Channel::ReadPostAck(const sys::Deadline& deadline, DWORD* status, DWORD* error) {
  if (unacknowledged_ == 0 || !impl_->post.open()) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  wire::Reply reply;
  if (!impl_->post.Read(deadline, &reply, error)) {
    unacknowledged_ = 0;  // the connection is closed: those acknowledgements will never come
    return false;
  }
  --unacknowledged_;
  *status = reply.status;
  return true;
}

bool Channel::Post(UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs, DWORD* error) {
  if (msg == WM_COPYDATA) {
    *error = ERROR_MESSAGE_SYNC_ONLY;
    return false;
  }
  const auto takeBy = sys::Deadline::AfterMs(PostTimeout(timeoutMs));
  if (!WritePost(msg, wParam, lParam, takeBy, error)) return false;
  // Past the frame's own deadline, so that an acknowledgement written just in time is read.
  const auto waitUntil =
      sys::Deadline::At(takeBy.when() + std::chrono::milliseconds(kPostAcknowledgementGraceMs));
  DWORD status = ERROR_SUCCESS;
  while (unacknowledged_ > 0) {
    if (!ReadPostAck(waitUntil, &status, error)) return false;
  }
  if (status != ERROR_SUCCESS) {
    *error = status;
    return false;
  }
  return true;
}

}  // namespace ketra::rt

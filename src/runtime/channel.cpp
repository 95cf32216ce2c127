#include "runtime/channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "runtime/broadcast_scope.h"
#include "runtime/cancel_request.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/frame.h"
#include "runtime/handle_space.h"
#include "runtime/thread_queue.h"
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
  bool Connect(HWND hwnd, handles::Port port, DWORD* error) {
    fd_ = handles::Connect(hwnd, port, error);
    have_ = 0;
    return open();
  }

  // A broken write means the owner closed the connection: its window is gone.
  bool Write(const wire::Request& request, DWORD* error) {
    const auto bytes = wire::Encode(request);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto n = sys::Send(fd_.get(), std::span(bytes).subspan(done), 0);
      if (n && *n > 0) {
        done += *n;
      } else {
        Close();
        lost = true;
        *error = ERROR_INVALID_WINDOW_HANDLE;
        return false;
      }
    }
    return true;
  }

  // Waits for one reply until the deadline. While waiting, a thread that owns windows keeps
  // delivering the messages sent to them.
  bool Read(const sys::Deadline& deadline, wire::Reply* reply, DWORD* error, bool serveOwnWindows = true,
            int cancelFd = -1) {
    ThreadQueue* own = serveOwnWindows ? ThreadQueue::CurrentIfAny() : nullptr;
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
        if (!decoded) {
          Close();
          *error = ERROR_RUNTIME_UNAVAILABLE;  // not our protocol: nothing sensible to go on with
          return false;
        }
        *reply = *decoded;
        return true;
      }
      if (n || (n.error().code() != EAGAIN && n.error().code() != EWOULDBLOCK)) {
        Close();
        lost = true;
        *error = ERROR_INVALID_WINDOW_HANDLE;  // the window died before it answered
        return false;
      }
      bool inTime;
      if (own != nullptr) {
        own->Pump();
        inTime = own->WaitForEvents(deadline, fd_.get(), cancelFd);
      } else {
        pollfd p[2] = {{fd_.get(), POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const auto ready = sys::Poll(std::span(p, cancelFd >= 0 ? 2u : 1u), deadline);
        inTime = !ready || *ready != 0;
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

 private:
  sys::UniqueFd fd_;
  std::uint8_t buf_[wire::kFrameSize]{};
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

std::unique_ptr<Channel> Channel::Open(HWND hwnd, DWORD* error) {
  auto impl = std::make_unique<Impl>();
  if (!impl->send.Connect(hwnd, handles::Port::Send, error)) return nullptr;
  return std::make_unique<Channel>(Key{}, hwnd, std::move(impl));
}

bool Channel::IsOpen() const { return impl_->send.open(); }
bool Channel::ConnectionLost() const { return impl_->send.lost || impl_->post.lost; }

bool Channel::Send(UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs, LRESULT* result, DWORD* error,
                   UINT flags, int cancelFd) {
  ChannelSocket& s = impl_->send;
  s.lost = false;
  if (!s.open() && !s.Connect(hwnd_, handles::Port::Send, error)) return false;
  wire::Request request = MakeRequest(wire::Kind::Send, ++impl_->seq, hwnd_, msg, wParam, lParam);
  const sys::Deadline deadline = DeadlineIn(timeoutMs);
  if (timeoutMs != INFINITE) request.deadline = WireDeadline(timeoutMs);
  if (!s.Write(request, error)) return false;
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

bool Channel::PostNoWait(UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error) {
  ChannelSocket& s = impl_->post;
  if (!s.open()) {
    s.lost = false;
    if (unacknowledged_ != 0 || !s.Connect(hwnd_, handles::Port::Post, error)) {
      if (unacknowledged_ != 0) *error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
  }
  wire::Request request = MakeRequest(wire::Kind::Post, ++impl_->seq, hwnd_, msg, wParam, lParam);
  if (!s.Write(request, error)) {
    unacknowledged_ = 0;
    return false;
  }
  ++unacknowledged_;
  return true;
}

bool Channel::ReadPostAck(UINT timeoutMs, DWORD* status, DWORD* error) {
  if (unacknowledged_ == 0 || !impl_->post.open()) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  wire::Reply reply;
  const sys::Deadline deadline = DeadlineIn(timeoutMs);
  if (!impl_->post.Read(deadline, &reply, error)) {
    unacknowledged_ = 0;  // the connection is closed: those acknowledgements will never come
    return false;
  }
  --unacknowledged_;
  *status = reply.status;
  return true;
}

bool Channel::Post(UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs, DWORD* error) {
  if (!PostNoWait(msg, wParam, lParam, error)) return false;
  DWORD status = ERROR_SUCCESS;
  while (unacknowledged_ > 0) {
    if (!ReadPostAck(timeoutMs, &status, error)) return false;
  }
  if (status != ERROR_SUCCESS) {
    *error = status;
    return false;
  }
  return true;
}

}  // namespace ketra::rt

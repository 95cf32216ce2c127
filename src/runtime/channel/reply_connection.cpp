/*
 * Writes requests to another process's window without waiting for answers, and matches the replies
 * that come later to the messages still awaited. Write queues a message in awaited_ and sends its
 * frame; ReadReplies, run by OnReadable and before each write, takes replies off the front of that
 * queue and hands each to Finish. Once ended_ is set nothing more is read or written, and FailAll
 * fails what is left.
 */
#include "runtime/channel/reply_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <span>

#include "runtime/base/broadcast_scope.h"
#include "runtime/base/errors.h"
#include "runtime/queue/thread_queue.h"
#include "runtime/transport/handle_space.h"
#include "sys/system.h"

namespace ketra::rt {

namespace {

// The result and error are stored before the release store of the state, so a reader that acquires
// the state sees both. A sender's queue that is already gone is skipped.
void Finish(SentMessage& sent, std::uint32_t state, LRESULT result, DWORD error) {
  sent.result = result;
  sent.error = error;
  sent.state.store(state, std::memory_order_release);
  if (auto q = sent.senderQueue.lock()) q->Answered(sent);
}

}  // namespace

std::unique_ptr<ReplyConnection> ReplyConnection::Open(HWND hwnd, const sys::Deadline& deadline, DWORD* error) {
  auto fd = handles::Connect(hwnd, handles::Port::Send, deadline, error);
  if (!fd) return nullptr;
  return std::make_unique<ReplyConnection>(hwnd, std::move(fd));
}

ReplyConnection::ReplyConnection(HWND hwnd, sys::UniqueFd fd) : hwnd_(hwnd), fd_(std::move(fd)) {}

ReplyConnection::~ReplyConnection() { FailAll(); }

// Clearing the queue makes a second call harmless, as when OnReadable has failed everything and
// the destructor follows.
void ReplyConnection::FailAll() noexcept {
  for (auto& [seq, sent] : awaited_) Finish(*sent, SentMessage::Failed, 0, ERROR_INVALID_WINDOW_HANDLE);
  awaited_.clear();
}

bool ReplyConnection::Write(const std::shared_ptr<SentMessage>& sent, const sys::Deadline& deadline, DWORD* error) {
  // Replies that came meanwhile make room: a thread that rarely takes messages still writes on.
  if (ended_ || !ReadReplies()) return *error = ERROR_INVALID_WINDOW_HANDLE, false;
  wire::Request request;
  request.kind = wire::Kind::Send;
  request.seq = ++seq_;
  request.hwnd = hwnd_;
  request.msg = sent->msg;
  request.wParam = sent->wParam;
  request.lParam = sent->lParam;
  request.broadcast = BroadcastScope::Active();
  awaited_.emplace_back(request.seq, sent);  // first: once written, its reply must find it
  const auto bytes = wire::Encode(request);
  std::span<const std::uint8_t> rest(bytes.data(), bytes.size());
  while (!rest.empty()) {
    const auto n = sys::Send(fd_.get(), rest, MSG_DONTWAIT);
    if (n) {
      rest = rest.subspan(*n);
      continue;
    }
    const int code = n.error().code();
    if (code == EAGAIN || code == EWOULDBLOCK) {
      pollfd p{fd_.get(), POLLOUT, 0};
      const auto ready = sys::Poll({&p, 1}, deadline);
      // A poll that reports nothing before the deadline has passed just tries again; only an empty
      // poll after it is a time-out.
      if (ready && (*ready != 0 || !deadline.Passed())) continue;
      *error = ready ? ERROR_TIMEOUT : ErrorFromSystem(ready.error());
    } else {
      *error = (code == EPIPE || code == ECONNRESET) ? ERROR_INVALID_WINDOW_HANDLE : ErrorFromSystem(n.error());
    }
    // Not (wholly) written: this message never reaches the window, and a half-written frame
    // leaves the connection unusable.
    awaited_.pop_back();
    ended_ = true;
    return false;
  }
  return true;
}

// False also when the last awaited reply has come; FailAll then finds nothing to fail.
bool ReplyConnection::OnReadable() {
  if (!ended_ && ReadReplies() && !awaited_.empty()) return true;
  FailAll();
  return false;
}

bool ReplyConnection::ReadReplies() {
  for (;;) {
    const auto n = sys::Receive(fd_.get(), std::span(buf_).subspan(have_), MSG_DONTWAIT);
    if (n && *n > 0) {
      have_ += *n;
      // A partial reply stays in buf_ across calls. With 4 bytes missing, the next read asks for 4
      // at most, so it never runs into the following reply.
      if (have_ < sizeof buf_) continue;
      have_ = 0;
      const auto reply = wire::DecodeReply(buf_);
      // Replies must follow request order: with 1 and 2 awaited, a reply to 2 ends the connection.
      if (!reply || reply->version != wire::kVersion || awaited_.empty() || reply->seq != awaited_.front().first) {
        ended_ = true;  // not the owner's answer to us: nothing more on it can be trusted
        return false;
      }
      auto sent = std::move(awaited_.front().second);
      awaited_.pop_front();
      if (reply->status == ERROR_SUCCESS) {
        Finish(*sent, SentMessage::Done, reply->result, ERROR_SUCCESS);
      } else {
        Finish(*sent, SentMessage::Failed, 0, reply->status);
      }
      continue;
    }
    if (n) {  // end of file: the window died, or its process dropped the connection
      ended_ = true;
      return false;
    }
    const int code = n.error().code();
    if (code == EAGAIN || code == EWOULDBLOCK) return true;
    ended_ = true;
    return false;
  }
}

}  // namespace ketra::rt

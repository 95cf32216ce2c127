// A client's connection to one window in another process, for callers that talk to the same
// window many times (ketra-send --count, benchmarks). SendMessage / PostMessage use one of these
// per thread and target behind the scenes. A channel belongs to the thread using it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/base/types.h"
#include "sys/deadline.h"

namespace ketra::rt {

// A data message's bytes and tag as its sender hands them over; borrowed for the call.
struct DataPayload {
  std::uint64_t tag = 0;
  const void* bytes = nullptr;
  std::size_t size = 0;  // at most kDataLimit
};

class Channel {
 public:
  // Connects to the window's socket, waiting at most `timeoutMs` for its process to accept, and
  // checks that its owner is this user. Returns null with ERROR_INVALID_WINDOW_HANDLE (no such
  // window), ERROR_TIMEOUT (not accepted in time) or another error in `error`.
  static std::unique_ptr<Channel> Open(HWND hwnd, UINT timeoutMs, DWORD* error);
  // A channel that connects on its first send or post, within that call's time-out, so that an
  // owner that accepts no connection (stopped, its backlog full) costs a call no more than its
  // bound. Allocates only.
  static std::unique_ptr<Channel> Unconnected(HWND hwnd);

  class Key {
    friend class Channel;
    Key() = default;
  };
  class Impl;
  Channel(Key, HWND hwnd, std::unique_ptr<Impl> impl);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  HWND hwnd() const { return hwnd_; }
  // Whether either socket is connected: a channel that is not holds nothing worth keeping.
  bool Connected() const;

  // Sends and waits for the result (INFINITE: no time-out). With a time-out the message is
  // withdrawn if the owner has not started it by then. False with `*error` set on failure; a lost
  // connection or a time-out closes the socket, and the next call connects again. A connection
  // the owner dropped before it took the message is made again once within the call. With
  // SMTO_BLOCK in `flags`, messages sent to the calling thread's own windows wait meanwhile; with
  // SMTO_ABORTIFHUNG, a hung owner thread (as its process says) fails it with ERROR_TIMEOUT, unsent.
  // `cancelFd`, if not -1, ends the wait when readable (ERROR_CANCELLED), closing the socket as a
  // time-out does; the message may still be delivered, its answer is never read.
  // WM_COPYDATA is refused here with ERROR_INVALID_PARAMETER: its lParam would be a pointer of
  // this process; SendData carries a data message.
  bool Send(UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs, LRESULT* result, DWORD* error,
            UINT flags = SMTO_NORMAL, int cancelFd = -1);
  // As Send, for WM_COPYDATA with `data`'s bytes following the request (wParam: the sender's
  // window). Writing them waits for room in the socket, within the time-out.
  bool SendData(WPARAM wParam, const DataPayload& data, UINT timeoutMs, LRESULT* result, DWORD* error,
                UINT flags = SMTO_NORMAL, int cancelFd = -1);

  // A notification (SendNotifyMessage): the request is written and the call returns, no reply is
  // read (the owner writes none). Connecting and writing wait at most kPostTimeoutMs in all, as a
  // post does (an owner that reads nothing fills the socket): ERROR_TIMEOUT, and the connection
  // closes. Sends on this channel later are taken after it, in order. WM_COPYDATA:
  // ERROR_MESSAGE_SYNC_ONLY.
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error);

  // Posts and waits for the owner to acknowledge (queued, or refused e.g. for quota). The post
  // carries the deadline `timeoutMs` from now (see PostTimeout in post_bound.h): the owning
  // process refuses it after that, and the wait ends kPostAcknowledgementGraceMs later with
  // ERROR_TIMEOUT, the message not queued. WM_COPYDATA: ERROR_MESSAGE_SYNC_ONLY (so for PostNoWait).
  bool Post(UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs, DWORD* error);

  // Pipelined posting: write the request now, collect its acknowledgement later, in order. Each
  // post carries the deadline kPostTimeoutMs from its writing, so that a program stopped for
  // longer never receives it late; its acknowledgement then says ERROR_TIMEOUT. With nothing
  // outstanding, a connection the owner dropped is made again once.
  bool PostNoWait(UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error);
  // Reads the next acknowledgement; `*status` is 0 (queued) or the refusal's error number.
  bool ReadPostAck(UINT timeoutMs, DWORD* status, DWORD* error);
  std::size_t UnacknowledgedPosts() const { return unacknowledged_; }

  // After a failure: the owner closed the connection (the window died, or dropped an idle
  // connection), as opposed to a time-out or an error reply.
  bool ConnectionLost() const;
  // ... before it had taken the last request off the connection: that request reached nobody.
  bool LostBeforeTaken() const;

 private:
  bool SendRequest(UINT msg, WPARAM wParam, LPARAM lParam, const DataPayload* data, UINT timeoutMs,
                   LRESULT* result, DWORD* error, UINT flags, int cancelFd);
  // SMTO_ABORTIFHUNG: asks the owning process whether the window's thread is hung.
  bool OwnerHung(UINT timeoutMs);
  bool SendOnce(UINT msg, WPARAM wParam, LPARAM lParam, const DataPayload* data, const sys::Deadline& deadline,
                std::uint32_t wireDeadline, LRESULT* result, DWORD* error, UINT flags, int cancelFd);
  bool WritePost(UINT msg, WPARAM wParam, LPARAM lParam, const sys::Deadline& takeBy, DWORD* error);
  bool ReadPostAck(const sys::Deadline& deadline, DWORD* status, DWORD* error);

  HWND hwnd_;
  std::size_t unacknowledged_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ketra::rt

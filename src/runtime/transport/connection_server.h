// The server side of windows' listening sockets and the client connections accepted on them,
// on the epoll set of whoever serves them: a window's owner thread (sent messages) or the
// process's post service (posted messages). This class accepts, checks the peer, bounds and
// evicts, reads and writes without blocking, keeps each connection's epoll interest and closes;
// the owner's Handler only turns whole frames into replies.
//
// Thread rule: everything on the thread that waits on the epoll set (or under the lock that
// owner holds while it handles events). The handler may re-enter HandleEvent (a window
// procedure that pumps messages): a connection whose frames are running is silenced until they
// are done, and a close asked for meanwhile happens afterwards.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "runtime/transport/client_connection.h"
#include "runtime/base/types.h"
#include "sys/epoll_set.h"
#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::rt {

struct Window;

class ConnectionServer {
 public:
  class Handler {
   public:
    virtual ~Handler() = default;
    // Runs the whole requests buffered on `c` and queues a reply for each. Called only when no
    // reply of `c` is waiting to be written. Sets c.closeRequested for a frame that is not for
    // it; may throw (a window procedure did), which closes the connection.
    virtual void ServeFrames(ClientConnection& c) = 0;
  };

  // Keys below kFirstKey are the owner's own registrations on `epoll` (its wake-up).
  static constexpr std::uint64_t kFirstKey = 1;

  ConnectionServer(sys::Epoll& epoll, Handler& handler, std::size_t maxConnections);
  ~ConnectionServer();
  ConnectionServer(const ConnectionServer&) = delete;
  ConnectionServer& operator=(const ConnectionServer&) = delete;

  sys::Result<void> AddListener(sys::UniqueFd listener, std::shared_ptr<Window> window);
  // Stops listening for the window and closes its connections.
  void RemoveWindow(HWND hwnd);
  // Closes everything.
  void Clear();

  void HandleEvent(const epoll_event& event);

  std::size_t ListenerCount() const { return listeners_.size(); }

 private:
  struct Listener {
    sys::UniqueFd fd;
    std::shared_ptr<Window> window;
  };

  void Accept(std::uint64_t key);
  void Serve(std::uint64_t key, std::uint32_t events);
  void Close(std::uint64_t key);
  void EvictIdleConnection();

  sys::Epoll& epoll_;
  Handler& handler_;
  const std::size_t maxConnections_;
  std::uint64_t nextKey_ = kFirstKey;
  std::uint64_t activity_ = 0;  // a clock of connection activity, for choosing whom to evict
  std::unordered_map<std::uint64_t, Listener> listeners_;
  std::unordered_map<std::uint64_t, std::unique_ptr<ClientConnection>> connections_;
};

// Takes, once per process, the descriptor kept in reserve for refusing clients when no other
// descriptor is left (see the accept loop). Fails when not even that one can be had.
sys::Result<void> PrepareDescriptorReserve();

}  // namespace ketra::rt

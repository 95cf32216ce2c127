// One thread per process that takes posted messages off the windows' `.post` sockets and puts
// them into the owners' queues. Posting to a window of another process therefore never waits for
// the owner thread, which may be busy for a long time; it waits only for this thread's
// acknowledgement that the message is queued, or refused because the queue is full. A post whose
// deadline has passed when this thread reads it is refused with ERROR_TIMEOUT and never queued,
// so that a sender that gave up (this whole process stopped, say) is never contradicted later.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "runtime/connection_server.h"
#include "runtime/types.h"
#include "sys/epoll_set.h"
#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::rt {

struct Window;

class PostService : private ConnectionServer::Handler {
 public:
  static PostService& Instance();

  // Any thread. The service thread starts with the first window; failing to start it (or to
  // register the listener) is reported, and the window must then not be offered.
  sys::Result<void> AddWindow(const std::shared_ptr<Window>& window, sys::UniqueFd listener);
  void RemoveWindow(HWND hwnd);

 private:
  PostService() = default;
  template <class T>
  friend class NoDestructor;

  sys::Result<void> Start();
  void Run();
  void ServeFrames(ClientConnection& c) override;

  std::mutex mu_;  // guards everything below; the service thread holds it while handling events
  std::optional<sys::Epoll> epoll_;
  std::optional<ConnectionServer> server_;
};

}  // namespace ketra::rt

// One thread per process that takes posted messages off the windows' `.post` sockets and puts
// them into the owners' queues. Posting to a window of another process therefore never waits for
// the owner thread, which may be busy for a long time; it waits only for this thread's
// acknowledgement that the message is queued, or refused because the queue is full. A post whose
// deadline has passed when this thread reads it is refused with ERROR_TIMEOUT and never queued,
// so that a sender that gave up (this whole process stopped, say) is never contradicted later.
#pragma once

#include <memory>
#include <mutex>

#include "runtime/transport/connection_server.h"
#include "runtime/base/types.h"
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
  // Any thread but the service's. With the last window gone, the service thread is stopped and
  // joined and its descriptors closed; the next window starts it again.
  void RemoveWindow(HWND hwnd);
  // Stops the service as the library is unloaded or the process exits (joins the thread).
  void Stop();
  // Its fork step (base/fork_steps.h), added as the service is made. The child has no service
  // thread: it gets a new, idle service, started by its own first window.
  void LockForFork() { mu_.lock(); }
  void UnlockAfterFork() { mu_.unlock(); }
  static void RenewInChild();

 private:
  // The thread and what it waits on, made when the first window comes and dropped with the last.
  struct Worker;

  PostService() = default;
  ~PostService() override;
  template <class T>
  friend class NoDestructor;

  sys::Result<void> Start();
  void Run(Worker& worker);
  void ServeFrames(ClientConnection& c) override;
  void StopWorker(std::unique_lock<std::mutex>& lock);

  std::mutex mu_;  // guards everything below; the service thread holds it while handling events
  std::unique_ptr<Worker> worker_;
};

}  // namespace ketra::rt

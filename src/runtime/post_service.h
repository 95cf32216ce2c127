// One thread per process that takes posted messages off the windows' `.post` sockets and puts
// them into the owners' queues. Posting to a window of another process therefore never waits for
// the owner thread, which may be busy for a long time; it waits only for this thread's
// acknowledgement that the message is queued, or refused because the queue is full.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "runtime/client_connection.h"
#include "runtime/types.h"
#include "runtime/unique_fd.h"

namespace ketra::rt {

class PostService {
 public:
  static PostService& Instance();

  // Any thread. The service thread starts with the first window.
  bool AddWindow(HWND hwnd, UniqueFd listener);
  void RemoveWindow(HWND hwnd);

 private:
  PostService() = default;
  template <class T>
  friend class NoDestructor;

  void Run();
  void HandleEvent(std::uint64_t id, std::uint32_t events);
  void Serve(std::uint64_t id, std::uint32_t events);
  void Close(std::uint64_t id);
  void EvictIdleConnection();

  std::mutex mu_;  // guards everything below; the service thread holds it while handling an event
  UniqueFd epoll_;
  bool started_ = false;
  std::uint64_t nextId_ = 1;
  std::uint64_t activity_ = 0;  // a clock of connection activity, for choosing whom to close
  struct Listener {
    UniqueFd fd;
    HWND hwnd;
  };
  std::unordered_map<std::uint64_t, Listener> listeners_;
  std::unordered_map<std::uint64_t, std::unique_ptr<ClientConnection>> connections_;
};

}  // namespace ketra::rt

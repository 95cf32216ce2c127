// The server end of the bare chain: a Unix socket at `path` and thread W, which takes one
// client connection and answers each 32-byte request with 32 bytes once the hand-over has run.
// W ends when the client closes its end. No runtime, no frames: the floor under the real thing.
//
//   kStream     a stream socket, as the runtime's; W waits for input in poll, as the runtime's
//               threads wait in epoll
//   kSeqPacket  a SEQPACKET socket with W blocked in recv: the plainest chain there is, the
//               reference that the stream floor is checked against
//
// Threads: made and destroyed on the main thread; W is its own. The destructor waits for W.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "floors/hand_over.h"
#include "sys/unique_fd.h"

namespace ketra::bench {

enum class RawSocketKind { kStream, kSeqPacket };

class RawServer {
 public:
  // Listens at once, so a client started afterwards finds the socket. Throws on failure.
  RawServer(std::string path, std::unique_ptr<HandOver> handOver, RawSocketKind kind = RawSocketKind::kStream);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  const std::string& path() const { return path_; }
  // Once the client has ended and has had all its answers: waits for W to see the end of the
  // connection and returns how many requests the hand-over counted. W needs nothing of the main
  // thread by then, so blocking here is safe even for the Qt hand-over.
  std::uint64_t WaitForEnd();

 private:
  void Serve();

  std::string path_;
  std::unique_ptr<HandOver> handOver_;
  RawSocketKind kind_;
  ketra::sys::UniqueFd listener_;  // closed only after W has ended
  std::thread w_;
};

}  // namespace ketra::bench

// ketra-bench-chain: the server end of one bare chain in a process of its own, without Qt or
// the runtime, so that the floors measure the chain and nothing that shares its process.
//
//   ketra-bench-chain HAND_OVER PATH [--seqpacket]
//
// Listens at PATH, says "ready", serves one client connection until the client closes it, then
// says "counted N" (the requests the hand-over counted) and ends.
#include <CLI/CLI.hpp>
#include <iostream>
#include <stdexcept>

#include "floors/hand_over.h"
#include "floors/raw_server.h"

int main(int argc, char** argv) {
  CLI::App app{"The server end of a bare hand-over chain, for ketra-bench"};
  std::string handOver;
  std::string path;
  bool seqPacket = false;
  app.add_option("hand-over", handOver, "none, futex or condvar")->required()->check(CLI::IsMember({"none", "futex", "condvar"}));
  app.add_option("path", path, "the socket to listen at")->required();
  app.add_flag("--seqpacket", seqPacket, "a SEQPACKET socket with W blocked in recv, instead of a stream socket");
  CLI11_PARSE(app, argc, argv);

  try {
    using namespace ketra::bench;
    RawServer server(path, MakeHandOver(*HandOverKindNamed(handOver)),
                     seqPacket ? RawSocketKind::kSeqPacket : RawSocketKind::kStream);
    std::cout << "ready" << std::endl;
    const std::uint64_t counted = server.WaitForEnd();
    std::cout << "counted " << counted << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "ketra-bench-chain: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

// Whether a thread still looks at its queue, for SMTO_ABORTIFHUNG: a thread counts as hung when
// it has not looked (peek, get, wait, a pending-work dispatch, or a wait in a send of its own) for
// HungThresholdMs while not waiting for messages. A thread blocked in a procedure, or one that
// never pumps, is hung once that time has passed; one asleep waiting for input never is.
//
// Thread rule: the owner thread marks; any thread (and the process's post service, answering
// another process) asks Hung.
#pragma once

#include <atomic>
#include <cstdint>

namespace ketra::rt {

// 5000 ms unless set; any thread. Tests lower it (0: a thread not waiting is hung at once).
std::uint32_t HungThresholdMs();
void SetHungThresholdMs(std::uint32_t ms);

class HungWatch {
 public:
  HungWatch();  // a new queue has just been looked at
  HungWatch(const HungWatch&) = delete;
  HungWatch& operator=(const HungWatch&) = delete;

  // --- owner thread ---
  // It looks at its queue now.
  void Looked();
  // It goes to sleep waiting for input, in its own wait or in an event loop that is not ours
  // (which watches the queue's descriptor); the next Looked or WaitEnds ends that.
  void WaitBegins();
  void WaitEnds();

  // --- any thread ---
  bool Hung() const;

 private:
  // Written by the owner, lastLookMs_ first and waiting_ after: a reader that sees waiting_ false
  // sees the look that came with it.
  std::atomic<std::uint64_t> lastLookMs_;
  std::atomic<bool> waiting_{false};
};

// The owner's wait for input, as a scope (see HungWatch::WaitBegins).
class WaitingForInput {
 public:
  explicit WaitingForInput(HungWatch& watch) : watch_(watch) { watch_.WaitBegins(); }
  ~WaitingForInput() { watch_.WaitEnds(); }
  WaitingForInput(const WaitingForInput&) = delete;
  WaitingForInput& operator=(const WaitingForInput&) = delete;

 private:
  HungWatch& watch_;
};

}  // namespace ketra::rt

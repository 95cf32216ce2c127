// Marks the requests a thread writes while it broadcasts, so that the window's monitors can tell
// a broadcast from an ordinary send or post (the request's broadcast flag).
#pragma once

namespace ketra::rt {

class BroadcastScope {
 public:
  BroadcastScope();
  ~BroadcastScope();
  BroadcastScope(const BroadcastScope&) = delete;
  BroadcastScope& operator=(const BroadcastScope&) = delete;

  // True while the calling thread is inside a BroadcastScope.
  static bool Active();
};

}  // namespace ketra::rt

// Something else a thread's loop waits for besides its windows: a descriptor of the thread's own
// (the connection of replies it awaits from another process) whose readiness the loop's Pump
// hands over. The loop owns its sources and drops one once it has nothing more to wait for.
//
// Thread rule: the loop's owner thread only.
#pragma once

namespace ketra::rt {

class LoopSource {
 public:
  virtual ~LoopSource() = default;
  // Watched for input (level-triggered) while the source is the loop's.
  virtual int fd() const = 0;
  // The descriptor is readable or closed: takes what came without blocking. False once the
  // source awaits nothing more, and the loop drops it.
  virtual bool OnReadable() = 0;
};

}  // namespace ketra::rt

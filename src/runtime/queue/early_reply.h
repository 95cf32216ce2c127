// A message sent from another thread or process, being handled on this thread: its procedure
// may release the sender before it returns (ReplyMessage), and may ask whether it is handling
// such a message at all (InSendMessage). Each place that runs a sent message's procedure makes
// an EarlyReply for the call and makes it current with a CurrentSendScope; a call that is no such
// send (a direct call of the thread's own window, a posted message) makes no reply current.
//
// Thread rule: the thread running the procedure, only.
#pragma once

#include "runtime/base/types.h"

namespace ketra::rt {

class EarlyReply {
 public:
  EarlyReply() = default;
  EarlyReply(const EarlyReply&) = delete;
  EarlyReply& operator=(const EarlyReply&) = delete;

  // Releases the sender with `result`, once: false if it was released already.
  bool Reply(LRESULT result);
  bool replied() const { return replied_; }
  // The result the sender got early; the procedure's own return value is ignored then.
  LRESULT repliedResult() const { return result_; }

 protected:
  virtual ~EarlyReply() = default;
  // Hands `result` to the waiting sender now.
  virtual void Release(LRESULT result) = 0;

 private:
  bool replied_ = false;
  LRESULT result_ = 0;
};

// Makes `reply` (nullptr: none) the calling thread's current send for the scope's lifetime and
// restores the one before after it, so nested calls each see their own.
class CurrentSendScope {
 public:
  explicit CurrentSendScope(EarlyReply* reply);
  ~CurrentSendScope();
  CurrentSendScope(const CurrentSendScope&) = delete;
  CurrentSendScope& operator=(const CurrentSendScope&) = delete;

 private:
  EarlyReply* const previous_;
};

// The send the calling thread's procedure is handling now, or nullptr.
EarlyReply* CurrentSend();

}  // namespace ketra::rt

/*
 * Answers and queries go through the calling thread's current send, which CallProcedure sets
 * around each procedure call; null means no other thread sent it.
 */
#include "runtime/replies.h"

#include "runtime/queue/early_reply.h"

namespace ketra::rt {

bool ReplyMessage(LRESULT result) {
  EarlyReply* current = CurrentSend();
  return current != nullptr && current->Reply(result);
}

bool InSendMessage() { return CurrentSend() != nullptr; }

DWORD InSendMessageEx(void* /*reserved*/) {
  const EarlyReply* current = CurrentSend();
  if (current == nullptr) return ISMEX_NOSEND;
  return ISMEX_SEND | (current->replied() ? ISMEX_REPLIED : 0);
}

}  // namespace ketra::rt

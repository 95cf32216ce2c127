#include "runtime/queue/early_reply.h"

namespace ketra::rt {

namespace {

// A plain pointer: a thread_local without a destructor allocates nothing (see thread_end_state.h).
thread_local EarlyReply* current_send = nullptr;

}  // namespace

bool EarlyReply::Reply(LRESULT result) {
  if (replied_) return false;
  Release(result);  // first: if it throws, the sender is still owed the procedure's answer
  replied_ = true;
  result_ = result;
  return true;
}

CurrentSendScope::CurrentSendScope(EarlyReply* reply) : previous_(current_send) { current_send = reply; }

CurrentSendScope::~CurrentSendScope() { current_send = previous_; }

EarlyReply* CurrentSend() { return current_send; }

}  // namespace ketra::rt

// What a window procedure can do about the message it is handling when another thread or process
// sent it: answer before it returns, and learn that it is such a message at all.
#pragma once

#include "runtime/base/types.h"

namespace ketra::rt {

// Inside a procedure handling a message sent by another thread or process: releases the sender
// at once with `result` (its REPLY is written now, or the waiting thread is woken); the procedure
// goes on and its return value is then ignored. False, doing nothing, for a direct call from the
// same thread, a posted message, outside a procedure, or once the message was answered.
// A data message's bytes are the procedure's only until it answers: the sender may free them.
bool ReplyMessage(LRESULT result);

// The calling thread's procedure is handling a message sent by another thread or process.
bool InSendMessage();

// ISMEX_NOSEND, or ISMEX_SEND with ISMEX_REPLIED once ReplyMessage has answered it. `reserved`
// must be null, as on the platform; it is not read.
DWORD InSendMessageEx(void* reserved);

}  // namespace ketra::rt

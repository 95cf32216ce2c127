// Delivery of a message sent from another thread of this process, on the window's own thread.
#pragma once

#include "runtime/queue/sent_message.h"
#include "runtime/base/types.h"

namespace ketra::rt {

// Runs the procedure of the window `sent` is for, if that window is alive and owned by
// `threadId` (the calling thread), and tells the sender; a message its sender withdrew is
// skipped. If the procedure throws, the sender learns of a failure and the exception goes on.
void DeliverSent(SentMessage& sent, DWORD threadId);

}  // namespace ketra::rt

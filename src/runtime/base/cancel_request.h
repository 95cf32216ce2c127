// A caller's way to stop a blocking send early: a descriptor of its own that becomes readable
// when it wants the send to stop (a pipe a signal handler writes to, for one). The runtime only
// watches it; reading it empty again is the caller's business.
#pragma once

namespace ketra::rt {

// True if `cancelFd` is not -1 and is readable (or closed at the other end) now. Does not block.
bool CancelRequested(int cancelFd);

// -1, or an open descriptor. Anything else would end every wait at once without ever being
// readable: the send would spin.
bool UsableCancelDescriptor(int cancelFd);

}  // namespace ketra::rt

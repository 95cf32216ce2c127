// How long a post to a window of another process may take. A post never waits for the receiving
// program's threads: the owning process's post service queues it in microseconds. What can still
// hold a post up is that whole process not running (stopped by SIGSTOP, a shell's Ctrl-Z or a
// debugger at a breakpoint), so every post carries a deadline: the post service refuses, with
// ERROR_TIMEOUT, a post it reads after that deadline, and the sender stops waiting then. "Timed
// out" therefore always means "not queued", even if the stopped program resumes later.
#pragma once

#include <algorithm>

#include "runtime/base/types.h"

namespace ketra::rt {

// The bound of a post that names none. Far longer than a healthy but busy machine ever keeps a
// post service from answering (microseconds; a few tens of milliseconds on a loaded one), yet short
// enough that a program posting to a stopped one gets its answer while a person still waits for it.
inline constexpr UINT kPostTimeoutMs = KETRA_POST_TIMEOUT_MS;

// The sender waits this much longer than the deadline it writes, so that an acknowledgement the
// post service wrote just before the deadline is still read: a message that was queued is never
// reported as timed out unless the owning process stops for longer than this between checking the
// deadline and answering, a few instructions apart.
inline constexpr UINT kPostAcknowledgementGraceMs = 100;

// Deadlines travel as 32 bits of milliseconds compared with wrap-around: they reach about 24 days
// ahead. A longer time-out, or INFINITE, would read as already passed.
inline constexpr UINT kLongestPostTimeoutMs = 0x7FFF0000;

// A post's time-out as the caller gives it: INFINITE stands for the default, since a post is never
// left waiting without end.
inline UINT PostTimeout(UINT timeoutMs) {
  return timeoutMs == INFINITE ? kPostTimeoutMs : std::min(timeoutMs, kLongestPostTimeoutMs);
}

}  // namespace ketra::rt

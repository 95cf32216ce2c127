// What a child made by fork() (without exec) must not take over from its parent.
//
// Sockets, epoll sets and wake-ups of the messaging stack are marked as made; in the child each
// marked descriptor is pointed at /dev/null at once (dup3 over it), so that the parent's
// listening sockets and connections live in the parent alone (a killed parent looks dead to
// everyone) and no epoll set is shared between the two. The number stays taken by the
// placeholder, so that an inherited object closing it later closes nothing of the child's.
// The fork generation tells cached per-thread state made before the fork from state made after.
#pragma once

#include <cstdint>

#include "sys/result.h"

namespace ketra::sys {

// Any thread. Marks a descriptor of ours; UniqueFd unmarks it as it closes it.
void KeepFromForkChildren(int fd) noexcept;
void ForgetForkChildMark(int fd) noexcept;

// 0 in a process not forked from one that used us; one more in each child made by fork().
std::uint32_t ForkGeneration() noexcept;

// Adds handlers around fork() (pthread_atfork), after this layer's own: in the child, the marked
// descriptors are placeholders already when `child` runs. Any thread; the error if refused.
using ForkHandler = void (*)();
Result<void> AddForkHandlers(ForkHandler prepare, ForkHandler parent, ForkHandler child) noexcept;

}  // namespace ketra::sys

// fork() without exec (Python's multiprocessing does it): the child starts with none of the
// runtime's state of its parent (windows, queues, connections, the post service), while the
// parent goes on unaffected. The system layer points the inherited descriptors at /dev/null
// (sys/fork_child.h); the handlers here hold the process-wide locks across the fork, so that the
// parent's state is whole while the fork copies it, and give the child new, empty state in place
// of the old, which is left as it is (never destroyed: it may hold locks of threads that are not
// there, and its descriptors are placeholders by now).
#pragma once

namespace ketra::rt {

// Registers the handlers, once per process (per load of the library). Any thread.
void WatchForks();

}  // namespace ketra::rt

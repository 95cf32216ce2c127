// How many more file descriptors this process may open: a server that has used up its
// descriptors can accept no client, so it checks for room before it offers a window.
#pragma once

#include <sys/resource.h>

#include "sys/result.h"

namespace ketra::sys {

// The soft limit on the descriptors this process may open (getrlimit RLIMIT_NOFILE);
// RLIM_INFINITY when there is none.
Result<rlim_t> DescriptorLimit();

// Succeeds if `count` more descriptors can be opened now; else the error that opening the next
// one met (EMFILE when the process's limit is reached).
Result<void> CheckSpareDescriptors(int count);

}  // namespace ketra::sys

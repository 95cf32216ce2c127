// How many more file descriptors this process may open: a server that has used up its
// descriptors can accept no client, so it checks for room before it offers a window.
#pragma once

#include "sys/result.h"

namespace ketra::sys {

// Succeeds if `count` more descriptors can be opened now; else the error that opening the next
// one met (EMFILE when the process's limit is reached).
Result<void> CheckSpareDescriptors(int count);

}  // namespace ketra::sys

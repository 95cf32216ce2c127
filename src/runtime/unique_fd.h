// The runtime's descriptors are the system layer's.
#pragma once

#include "sys/unique_fd.h"

namespace ketra::rt {
using sys::UniqueFd;
}  // namespace ketra::rt

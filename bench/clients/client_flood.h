// Several client processes sending to the real worker at once, for the scale and the monitor
// figures: each warms up (connecting on the way), says ready, and all start together on "go".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "hosts/server_form.h"
#include "runtime/base/types.h"

namespace ketra::bench {

struct FloodResult {
  double rate = 0;               // timed messages per second, from the first start to the last end
  std::int64_t miscounted = 0;   // |MsgCount1 - expected| + |Edit1 - expected|
};

// `clients` processes each send `each` timed WM_CLIENT_MSG (WParam 1) to `hwnd`, the worker of
// `form`.
FloodResult RunClientFlood(const ServerForm& form, rt::HWND hwnd, int clients, std::uint64_t each);

}  // namespace ketra::bench

// What the fault driver tries: for each system call a run made, the errors that call can really
// give, and which of its N calls to fail when N is large (a deterministic sample).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/fault_site.h"

namespace ketra::test::faults {

// The errno names (as KETRA_FAULT takes them) worth trying on `site`; empty: not tried.
const std::vector<std::string>& ErrorsFor(sys::fault::Site site);

// Which of `calls` calls to fail: all of 1..calls when there are at most `limit`, else `limit`
// of them spread evenly from the first to the last.
std::vector<std::uint64_t> Sample(std::uint64_t calls, std::uint64_t limit);

}  // namespace ketra::test::faults

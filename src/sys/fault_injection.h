// A test-only seam in the system layer: makes the Nth call of one wrapped system call (or of any)
// fail with a chosen errno, or move fewer bytes than asked (a short read or write), and counts
// the calls a run made. Only builds configured with KETRA_FAULT_INJECTION have it; elsewhere
// these functions do not exist, and the wrappers call the system directly.
//
// Unarmed, a wrapper pays one relaxed load. Armed from a test with Arm/StartCounting, or for a
// whole process by its environment, read once when the system layer is loaded:
//   KETRA_FAULT=count                       count every call
//   KETRA_FAULT=SITE:N:ERROR                fail the Nth call of SITE (or "any") with ERROR
//                                           (EINTR, EAGAIN, ENOMEM, ... or "short")
//   KETRA_FAULT_COUNTS=FILE                 keep the counts in FILE, shared with the parent, so
//                                           that they survive _Exit, a crash or a kill
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sys/fault_site.h"

#if !KETRA_FAULT_INJECTION
#error "sys/fault_injection.h is for builds with KETRA_FAULT_INJECTION only"
#endif

namespace ketra::sys::fault {

// Not an errno: cut a read, write, send or receive to half of what was asked (at least one byte).
inline constexpr int kShortTransfer = -1;

struct Plan {
  std::optional<Site> site;          // nullopt: the Nth call of any site
  std::uint64_t nth = 1;             // 1: the first call counted after arming
  int error = 0;                     // an errno, or kShortTransfer
  bool callingThreadOnly = false;    // count and fail only the arming thread's calls
};

using Counts = std::array<std::uint64_t, kSiteCount>;

// Resets the counts and arms the plan. Any thread; not while another thread arms.
void Arm(const Plan& plan);
// Resets the counts and counts every call, failing none.
void StartCounting();
// Stops counting and failing; the counts stay readable.
void Disarm();

Counts CallCounts();
std::uint64_t TotalCalls(const Counts& counts);
// Whether the armed plan's call came, and was failed (or cut short).
bool Injected();

// "EINTR" -> EINTR, "short" -> kShortTransfer; nullopt for an unknown name.
std::optional<int> ErrorNamed(std::string_view name);
std::string ErrorName(int error);
// Parses the value of KETRA_FAULT; nullopt for "count" or an unusable text (with `problem` set).
std::optional<Plan> ParsePlan(std::string_view text, std::string* problem);

}  // namespace ketra::sys::fault

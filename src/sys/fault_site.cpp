/*
 * Maps each fault site to its call name and back, through one table indexed by the enum's value.
 */
#include "sys/fault_site.h"

#include <array>

namespace ketra::sys::fault {

namespace {

// Must follow the order of Site: index 1 is kDuplicate, hence "dup". A missing entry would still
// compile, leaving the last name empty.
constexpr std::array<std::string_view, kSiteCount> kNames = {
    "open",   "dup",     "read",       "write",        "send",       "recv",
    "poll",   "flock",   "socket",     "bind",         "listen",     "connect",
    "accept", "getsockopt", "epoll_create", "epoll_ctl", "epoll_wait", "eventfd",
    "eventfd_write", "eventfd_read", "futex_wait", "getrlimit", "opendir", "mkdir", "lstat",
    "inotify_init1", "signalfd", "timerfd_create",
};

}  // namespace

std::string_view NameOf(Site site) { return kNames[static_cast<std::size_t>(site)]; }

std::optional<Site> SiteNamed(std::string_view name) {
  for (std::size_t i = 0; i < kSiteCount; ++i) {
    if (kNames[i] == name) return static_cast<Site>(i);
  }
  return std::nullopt;
}

}  // namespace ketra::sys::fault

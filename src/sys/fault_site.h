// The system calls the fault-injection seam can fail, one site per call the system layer makes.
// Always compiled (names are needed to arm the seam from a test or an environment variable);
// whether a build has the seam at all is KETRA_FAULT_INJECTION.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ketra::sys::fault {

enum class Site : std::uint8_t {
  kOpen,
  kDuplicate,
  kRead,
  kWrite,
  kSend,
  kReceive,
  kPoll,
  kLock,
  kSocket,
  kBind,
  kListen,
  kConnect,
  kAccept,
  kPeerCredentials,
  kEpollCreate,
  kEpollControl,
  kEpollWait,
  kEventFd,
  kWakeWrite,
  kWakeRead,
  kFutexWait,
  kLimit,
  kOpenDir,
  kMakeDirectory,
  kLinkStatus,
  kWatchDirectory,
  kSignalFd,
  kTimerFd,
};
inline constexpr std::size_t kSiteCount = static_cast<std::size_t>(Site::kTimerFd) + 1;

// The call's name as a person knows it ("send", "epoll_wait", "eventfd_write"...).
std::string_view NameOf(Site site);
std::optional<Site> SiteNamed(std::string_view name);

}  // namespace ketra::sys::fault

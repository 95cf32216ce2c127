#include "faults/fault_plan.h"

#include <array>

namespace ketra::test::faults {

using sys::fault::Site;

const std::vector<std::string>& ErrorsFor(Site site) {
  // What the kernel can answer each call with, when the machine or the peer misbehaves (a
  // signal, a full socket, a dead peer, no memory, no descriptors) rather than the caller.
  static const auto kTable = [] {
    std::array<std::vector<std::string>, sys::fault::kSiteCount> t;
    auto set = [&t](Site s, std::vector<std::string> errors) { t[static_cast<std::size_t>(s)] = std::move(errors); };
    set(Site::kOpen, {"EMFILE", "ENFILE", "ENOMEM", "EINTR"});
    set(Site::kDuplicate, {"EMFILE"});
    set(Site::kRead, {"EINTR", "EAGAIN", "ECONNRESET", "short"});
    set(Site::kWrite, {"EINTR", "EAGAIN", "EPIPE", "short"});
    set(Site::kSend, {"EINTR", "EAGAIN", "EPIPE", "ECONNRESET", "ENOBUFS", "short"});
    // No ECONNRESET from recv: on a Unix stream socket it says that the peer closed with our
    // request still unread, which a client relies on to send it again on a new connection
    // (tests/runtime covers that path); injected after the peer has read the request, it would
    // stand for an answer no kernel gives.
    set(Site::kReceive, {"EINTR", "EAGAIN", "ENOMEM", "short"});
    set(Site::kPoll, {"EINTR", "ENOMEM"});
    set(Site::kLock, {"EINTR", "ENOLCK"});
    set(Site::kSocket, {"EMFILE", "ENFILE", "ENOMEM", "ENOBUFS"});
    set(Site::kBind, {"ENOMEM"});
    set(Site::kListen, {"ENOBUFS"});
    set(Site::kConnect, {"EINTR", "EAGAIN", "ENOMEM"});
    set(Site::kAccept, {"EINTR", "EAGAIN", "EMFILE", "ENFILE", "ENOMEM", "ENOBUFS"});
    set(Site::kPeerCredentials, {"ENOBUFS", "ENOMEM"});
    set(Site::kEpollCreate, {"EMFILE", "ENFILE", "ENOMEM"});
    set(Site::kEpollControl, {"ENOMEM", "ENOSPC"});
    set(Site::kEpollWait, {"EINTR"});
    set(Site::kEventFd, {"EMFILE", "ENFILE", "ENOMEM"});
    set(Site::kWakeWrite, {"EINTR"});
    set(Site::kWakeRead, {"EINTR", "EAGAIN"});
    set(Site::kFutexWait, {"EINTR", "EAGAIN"});
    set(Site::kLimit, {});  // getrlimit of our own process cannot fail
    set(Site::kOpenDir, {"EMFILE", "ENOMEM"});
    set(Site::kMakeDirectory, {"ENOSPC", "ENOMEM"});
    set(Site::kLinkStatus, {"ENOMEM", "EIO"});
    set(Site::kWatchDirectory, {"EMFILE", "ENOMEM", "ENOSPC"});
    set(Site::kSignalFd, {"EMFILE", "ENFILE", "ENOMEM"});
    set(Site::kTimerFd, {"EMFILE", "ENFILE", "ENOMEM"});
    return t;
  }();
  return kTable[static_cast<std::size_t>(site)];
}

std::vector<std::uint64_t> Sample(std::uint64_t calls, std::uint64_t limit) {
  std::vector<std::uint64_t> points;
  if (calls <= limit) {
    for (std::uint64_t n = 1; n <= calls; ++n) points.push_back(n);
    return points;
  }
  for (std::uint64_t k = 0; k < limit; ++k) {
    const std::uint64_t n = 1 + (limit == 1 ? 0 : k * (calls - 1) / (limit - 1));
    if (points.empty() || points.back() != n) points.push_back(n);
  }
  return points;
}

}  // namespace ketra::test::faults

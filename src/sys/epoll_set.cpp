/*
 * Wraps one epoll instance, turning failed calls into Error results. Add and Modify share one
 * helper, which stores the key that Wait later hands back in data.u64.
 */
#include "sys/epoll_set.h"

#include <cerrno>

#include "sys/fault_point.h"

namespace ketra::sys {

namespace {

Result<void> Control(int epollFd, int op, int fd, std::uint32_t events, std::uint64_t key) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = key;
  if (fault::At(fault::Site::kEpollControl, [&] { return ::epoll_ctl(epollFd, op, fd, &ev); }) != 0) return Error::FromErrno();
  return {};
}

}  // namespace

Result<Epoll> Epoll::Create() {
  UniqueFd fd(fault::At(fault::Site::kEpollCreate, [] { return ::epoll_create1(EPOLL_CLOEXEC); }));
  if (!fd) return Error::FromErrno();
  // Marks the descriptor so that the fork handler replaces or closes it in a child, which would
  // otherwise share the parent's epoll set.
  KeepFromForkChildren(fd.get());
  return Epoll(std::move(fd));
}

Result<void> Epoll::Add(int fd, std::uint32_t events, std::uint64_t key) {
  return Control(fd_.get(), EPOLL_CTL_ADD, fd, events, key);
}

Result<void> Epoll::Modify(int fd, std::uint32_t events, std::uint64_t key) {
  return Control(fd_.get(), EPOLL_CTL_MOD, fd, events, key);
}

void Epoll::Remove(int fd) { ::epoll_ctl(fd_.get(), EPOLL_CTL_DEL, fd, nullptr); }

Result<int> Epoll::Wait(std::span<epoll_event> events, const Deadline& deadline) {
  for (;;) {
    const int n = fault::At(fault::Site::kEpollWait, [&] {
      return ::epoll_wait(fd_.get(), events.data(), static_cast<int>(events.size()), deadline.TimeoutMs());
    });
    if (n >= 0) return n;
    if (errno != EINTR) return Error::FromErrno();
    // Only EINTR gets here. The next round recomputes the time left: a 100 ms wait interrupted
    // after 30 asks for 70.
    if (deadline.Passed()) return 0;
  }
}

}  // namespace ketra::sys

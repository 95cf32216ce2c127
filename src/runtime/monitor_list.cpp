#include "runtime/monitor_list.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "sys/system.h"

namespace ketra::rt {

bool MonitorList::Attach(sys::UniqueFd fd, std::span<const std::uint8_t> greeting, std::uint64_t* id) {
  std::lock_guard lock(mu_);
  if (monitors_.size() >= kMaxMonitors) return false;
  const auto sent = sys::Send(fd.get(), greeting, MSG_DONTWAIT);
  if (!sent || *sent != greeting.size()) return false;
  *id = nextId_++;
  monitors_.push_back(Monitor{*id, std::move(fd), 0});
  count_.store(monitors_.size(), std::memory_order_relaxed);
  return true;
}

void MonitorList::Detach(std::uint64_t id) {
  std::lock_guard lock(mu_);
  monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(), [id](const Monitor& m) { return m.id == id; }),
                  monitors_.end());
  count_.store(monitors_.size(), std::memory_order_relaxed);
}

void MonitorList::Publish(wire::Record record) {
  std::lock_guard lock(mu_);
  for (auto it = monitors_.begin(); it != monitors_.end();) {
    record.notShown = it->notShown;
    const wire::RecordBytes bytes = wire::Encode(record);
    const auto sent = sys::Send(it->fd.get(), bytes, MSG_DONTWAIT);
    if (sent && *sent == bytes.size()) {
      it->notShown = 0;
    } else if (!sent && (sent.error().code() == EAGAIN || sent.error().code() == EWOULDBLOCK)) {
      if (it->notShown != std::numeric_limits<std::uint32_t>::max()) ++it->notShown;
    } else {
      // Gone, or a short write that would cut the stream between records: the monitor is dropped.
      it = monitors_.erase(it);
      continue;
    }
    ++it;
  }
  count_.store(monitors_.size(), std::memory_order_relaxed);
}

}  // namespace ketra::rt

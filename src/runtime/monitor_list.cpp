/*
 * Buffers encoded records per monitor and pushes them out with non-blocking sends, so a slow
 * reader loses records instead of holding up the caller. Publish fills the buffers and sends full
 * batches; Flush sends partial ones. Both drop broken monitors through KeepIf, and count_ is
 * updated under mu_ after every change to the list.
 */
#include "runtime/monitor_list.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "sys/system.h"

namespace ketra::rt {

bool MonitorList::Attach(sys::UniqueFd fd, std::span<const std::uint8_t> greeting, std::uint64_t* id) {
  std::lock_guard lock(mu_);
  if (monitors_.size() >= kMaxMonitors) return false;
  // Sent under the lock and before the monitor is listed, so no record can precede the greeting.
  const auto sent = sys::Send(fd.get(), greeting, MSG_DONTWAIT);
  if (!sent || *sent != greeting.size()) return false;
  *id = nextId_++;
  monitors_.push_back(Monitor{*id, std::move(fd), 0, {}});
  count_.store(monitors_.size(), std::memory_order_relaxed);
  return true;
}

// An id that is already gone, say dropped by Publish after a failed send, is simply not found.
void MonitorList::Detach(std::uint64_t id) {
  std::lock_guard lock(mu_);
  monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(), [id](const Monitor& m) { return m.id == id; }),
                  monitors_.end());
  count_.store(monitors_.size(), std::memory_order_relaxed);
}

MonitorList::~MonitorList() { Flush(); }

bool MonitorList::SendHeld(Monitor& m) {
  if (m.held.empty()) return true;
  const auto sent = sys::Send(m.fd.get(), m.held, MSG_DONTWAIT);
  if (sent) {
    // A part of a record that did not go out goes first next time: the stream stays whole.
    m.held.erase(m.held.begin(), m.held.begin() + static_cast<std::ptrdiff_t>(*sent));
    return true;
  }
  // A full socket keeps its monitor and the held bytes; other errors drop it.
  return sent.error().code() == EAGAIN || sent.error().code() == EWOULDBLOCK;
}

template <class F>
void MonitorList::KeepIf(F keep) {
  monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(), [&](Monitor& m) { return !keep(m); }),
                  monitors_.end());
  count_.store(monitors_.size(), std::memory_order_relaxed);
}

bool MonitorList::Publish(wire::Record record) {
  constexpr std::size_t kBatchBytes = kBatchRecords * wire::kRecordSize;
  std::lock_guard lock(mu_);
  bool holding = false;
  KeepIf([&](Monitor& m) {
    // A whole batch the socket did not take: it may have room again (the monitor read).
    if (m.held.size() + wire::kRecordSize > kBatchBytes && !SendHeld(m)) return false;
    // After a partial send leaves 53.5 records, ten more fit; the next would make 64.5, over 64,
    // so it is counted instead.
    if (m.held.size() + wire::kRecordSize > kBatchBytes) {
      // Saturates, since wrapping to 0 would report no loss.
      if (m.notShown != std::numeric_limits<std::uint32_t>::max()) ++m.notShown;
      holding = true;
      return true;
    }
    // Set per monitor: after three skipped records, the next that fits carries 3.
    record.notShown = m.notShown;
    const wire::RecordBytes bytes = wire::Encode(record);
    m.held.insert(m.held.end(), bytes.begin(), bytes.end());
    m.notShown = 0;
    if (m.held.size() >= kBatchBytes && !SendHeld(m)) return false;
    holding = holding || !m.held.empty();
    return true;
  });
  return holding;
}

bool MonitorList::Flush() {
  std::lock_guard lock(mu_);
  bool holding = false;
  KeepIf([&](Monitor& m) {
    if (!SendHeld(m)) return false;
    holding = holding || !m.held.empty();
    return true;
  });
  return holding;
}

}  // namespace ketra::rt

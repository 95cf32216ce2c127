#include "runtime/monitor/monitor_list.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "sys/system.h"
#include "sys/unix_socket.h"

namespace ketra::rt {

bool MonitorList::Attach(sys::UniqueFd fd, std::span<const std::uint8_t> greeting, std::uint8_t version,
                         std::uint64_t* id) {
  std::lock_guard lock(mu_);
  if (monitors_.size() >= kMaxMonitors) return false;
  // The monitor is counted before its greeting goes out: a peer that reads the greeting and then
  // sends the window a message must find the window watched (Active) already. Records wait for
  // the lock, held until the greeting is out, so none can come before it.
  const auto sendBuffer = sys::unix_socket::SendBufferSize(fd.get());
  const int socket = fd.get();
  monitors_.push_back(Monitor{nextId_, std::move(fd), sendBuffer ? *sendBuffer : 0, 0, {}, version});
  count_.store(monitors_.size(), std::memory_order_release);
  const auto sent = sys::Send(socket, greeting, MSG_DONTWAIT);
  if (!sent || *sent != greeting.size()) {
    monitors_.pop_back();
    count_.store(monitors_.size(), std::memory_order_release);
    return false;
  }
  *id = nextId_++;
  return true;
}

void MonitorList::Detach(std::uint64_t id) {
  std::lock_guard lock(mu_);
  monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(), [id](const Monitor& m) { return m.id == id; }),
                  monitors_.end());
  count_.store(monitors_.size(), std::memory_order_release);
}

MonitorList::~MonitorList() {
  std::lock_guard lock(mu_);
  for (Monitor& m : monitors_) SendLast(m);
}

bool MonitorList::SendHeld(Monitor& m) {
  if (m.held.empty()) return true;
  if (m.sendBuffer > 0) {
    const auto unread = sys::unix_socket::UnreadSendBytes(m.fd.get());
    // A buffer made small on purpose still takes records: then a quarter of it is kept.
    const int reserve = std::min(kCloseReserve, m.sendBuffer / 4);
    if (unread && *unread + reserve >= m.sendBuffer) return true;  // full, as far as we go
  }
  const auto sent = sys::Send(m.fd.get(), m.held, MSG_DONTWAIT);
  if (sent) {
    // A part of a record that did not go out goes first next time: the stream stays whole.
    m.held.erase(m.held.begin(), m.held.begin() + static_cast<std::ptrdiff_t>(*sent));
    return true;
  }
  return sent.error().code() == EAGAIN || sent.error().code() == EWOULDBLOCK;
}

void MonitorList::SendLast(Monitor& m) const {
  // Each write below either goes whole (the room kept holds it) or finds the monitor gone.
  const auto sendAll = [&m](std::span<const std::uint8_t> bytes) {
    const auto sent = sys::Send(m.fd.get(), bytes, MSG_DONTWAIT);
    return sent && *sent == bytes.size();
  };
  const std::size_t halfSent = m.held.size() % m.recordSize();  // the front record's rest
  if (halfSent != 0) {
    if (!sendAll(std::span(m.held).first(halfSent))) return;
    m.held.erase(m.held.begin(), m.held.begin() + static_cast<std::ptrdiff_t>(halfSent));
  }
  if (!SendHeld(m)) return;
  // SendHeld may leave a record half-sent again: finish it, as above.
  const std::size_t rest = m.held.size() % m.recordSize();
  if (rest != 0) {
    if (!sendAll(std::span(m.held).first(rest))) return;
    m.held.erase(m.held.begin(), m.held.begin() + static_cast<std::ptrdiff_t>(rest));
  }
  std::uint64_t notShown = m.notShown + m.held.size() / m.recordSize();
  m.held.clear();
  if (notShown == 0) return;
  wire::Record closing;
  closing.how = wire::How::None;
  closing.hwnd = hwnd_;
  closing.version = m.version;
  closing.notShown = static_cast<std::uint32_t>(std::min<std::uint64_t>(notShown, std::numeric_limits<std::uint32_t>::max()));
  const wire::RecordBytes bytes = wire::Encode(closing);
  (void)sendAll(bytes);
}

template <class F>
void MonitorList::KeepIf(F keep) {
  monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(), [&](Monitor& m) { return !keep(m); }),
                  monitors_.end());
  count_.store(monitors_.size(), std::memory_order_release);
}

bool MonitorList::Publish(wire::Record record) {
  std::lock_guard lock(mu_);
  hwnd_ = record.hwnd;
  bool holding = false;
  KeepIf([&](Monitor& m) {
    const std::size_t size = m.recordSize();
    const std::size_t batchBytes = kBatchRecords * size;
    // A whole batch the socket did not take: it may have room again (the monitor read).
    if (m.held.size() + size > batchBytes && !SendHeld(m)) return false;
    if (m.held.size() + size > batchBytes) {
      if (m.notShown != std::numeric_limits<std::uint32_t>::max()) ++m.notShown;
      holding = true;
      return true;
    }
    record.notShown = m.notShown;
    record.version = m.version;
    const wire::RecordBytes bytes = wire::Encode(record);
    m.held.insert(m.held.end(), bytes.begin(), bytes.end());
    m.notShown = 0;
    if (m.held.size() >= batchBytes && !SendHeld(m)) return false;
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

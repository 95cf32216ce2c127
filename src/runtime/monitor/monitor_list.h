// The monitors watching one window: sockets of monitor processes (see docs/protocol.md, "Watching
// a window") to which a record is written for every message the window's procedure handles.
//
// Nobody watching costs the message path one relaxed load (Active). A monitor never slows or
// blocks the window: records go out with non-blocking writes into the socket's bounded buffer;
// one that does not fit is not shown and counted, and the count travels with the next record
// that fits. A monitor whose socket broke is dropped.
//
// The count of the last records must reach a monitor too, even one that stalled until after the
// window went: records stop going out while the socket's unread bytes come within kCloseReserve
// of its send buffer, so the list always has room, when it goes with its window, for the rest of
// a half-sent record and one closing record (How::None) that carries what was not shown. (A send
// buffer made smaller than 64 KiB keeps only a quarter of itself free, which may not be room
// enough for a whole batch and the closing record; the system's default is over 200 KiB.)
//
// Records go out in batches: a system call for every message would cost a watched window more
// than all the rest of its record. Publish holds a record until kBatchRecords have gathered;
// the window's thread sends what it holds with Flush before it has waited kHoldLimit for more
// (MonitorRecordFlusher, ThreadEventLoop::WaitForEvents), trying again later while a stalled monitor's socket is full, and
// the list sends it when it goes with its window.
//
// Thread rule: any thread. The window's thread publishes and flushes; the post service attaches
// and detaches.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "runtime/wire/frame.h"
#include "sys/unique_fd.h"

namespace ketra::rt {

class MonitorList {
 public:
  // Per window: a hoarding peer cannot make a window write to more sockets than this.
  static constexpr std::size_t kMaxMonitors = 16;
  static constexpr std::size_t kBatchRecords = 64;
  static constexpr std::chrono::milliseconds kHoldLimit{5};
  // Room kept free in every monitor's socket for the closing record: the kernel takes a write
  // while the unread bytes (with its overhead of well under 1 KiB a write) are below the send
  // buffer's size, and a batch is at most kBatchRecords records.
  static constexpr int kCloseReserve = 16 * 1024;

  MonitorList() = default;
  ~MonitorList();
  MonitorList(const MonitorList&) = delete;
  MonitorList& operator=(const MonitorList&) = delete;

  bool Active() const { return count_.load(std::memory_order_acquire) != 0; }

  // Writes `greeting` to `fd` (non-blocking), then sends it every record from now on, in the
  // wire's `version` (that of the monitor's WATCH). False, with nothing written, when
  // kMaxMonitors watch already; false also if the greeting did not go out whole.
  bool Attach(sys::UniqueFd fd, std::span<const std::uint8_t> greeting, std::uint8_t version, std::uint64_t* id);
  void Detach(std::uint64_t id);
  // True if records are held for a later Flush.
  bool Publish(wire::Record record);
  // True if records are still held: a socket full with what its monitor has not read yet.
  bool Flush();

 private:
  struct Monitor {
    std::uint64_t id = 0;
    sys::UniqueFd fd;
    int sendBuffer = 0;              // the socket's SO_SNDBUF; 0 if unknown (no room kept then)
    std::uint32_t notShown = 0;      // records that did not fit since the last one that did
    std::vector<std::uint8_t> held;  // encoded records not sent yet; may start mid-record
    std::uint8_t version = wire::kVersion;  // of its records
    std::size_t recordSize() const { return wire::RecordSize(version); }
  };

  // Sends what `m` holds, as far as the socket takes it without touching kCloseReserve; false
  // if the monitor is gone.
  static bool SendHeld(Monitor& m);
  // When the list goes: the rest of a half-sent record, then what fits of the held records, and
  // a closing record with the count of all that was not shown, into the room kept for it.
  void SendLast(Monitor& m) const;
  // Drops the monitors for which `keep` is false.
  template <class F>
  void KeepIf(F keep);

  std::mutex mu_;
  std::vector<Monitor> monitors_;  // guarded by mu_
  std::uint64_t nextId_ = 1;       // guarded by mu_
  std::uint32_t hwnd_ = 0;         // guarded by mu_: the window, as its records say
  std::atomic<std::size_t> count_{0};
};

}  // namespace ketra::rt

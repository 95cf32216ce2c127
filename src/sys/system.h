// The system calls the stack makes, each wrapped once. A wrapper retries what a signal
// interrupted (EINTR), creates descriptors close-on-exec and owned (UniqueFd), and returns the
// errno of a failure in its Result rather than leaving it in the global.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/deadline.h"
#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::sys {

Result<UniqueFd> Open(const std::string& path, int flags, mode_t mode = 0);
// A new descriptor for the same open file.
Result<UniqueFd> Duplicate(int fd);

// One read or write; the count may be short. EAGAIN on a non-blocking descriptor is an Error.
Result<std::size_t> Read(int fd, std::span<std::uint8_t> into);
Result<std::size_t> Write(int fd, std::span<const std::uint8_t> from);
// send() with MSG_NOSIGNAL always added: a closed peer is an EPIPE, never a SIGPIPE.
Result<std::size_t> Send(int fd, std::span<const std::uint8_t> from, int flags);
Result<std::size_t> Receive(int fd, std::span<std::uint8_t> into, int flags);

// pread(2): one read at `offset`, not moving the file position; the count may be short.
Result<std::size_t> ReadAt(int fd, std::span<std::uint8_t> into, std::uint64_t offset);
// fstat(2): what the open file is (its type, size, device and inode).
Result<struct stat> FileStatus(int fd);
// ftruncate(2): cuts the file to `size` bytes (takes back a record written only in part).
Result<void> Truncate(int fd, std::uint64_t size);

// Waits for the descriptors' events until the deadline; the number of ready ones (0: time-out).
Result<int> Poll(std::span<pollfd> fds, const Deadline& deadline);

// mkdir(2): EEXIST when the name exists already.
Result<void> MakeDirectory(const std::string& path, mode_t mode);
// lstat(2): what the name itself is (a link is not followed).
Result<struct stat> LinkStatus(const std::string& path);
// unlink(2). Allocates nothing, so that names can be removed as a thread ends, when memory may
// have run out. ENOENT when there was no such name.
Result<void> Unlink(const char* path) noexcept;
// rename(2): `to` replaced at once if it exists, so readers see either the old file or the new.
Result<void> Rename(const std::string& from, const std::string& to);
// Calls `each` with the name of every entry of the directory, "." and ".." included, in the
// order the system gives them (opendir, readdir). An error of opendir or readdir ends it.
Result<void> ListDirectory(const std::string& path, const std::function<void(std::string_view)>& each);

// An exclusive advisory lock on the whole file, waiting for it until the deadline at most
// (Deadline::Immediately() only tries); EWOULDBLOCK if another holder kept it that long. The
// kernel has no flock with a time-out, so the wait retries at growing intervals (1 to 32 ms).
Result<void> LockExclusive(int fd, const Deadline& deadline);

// A descriptor (inotify, non-blocking) that becomes readable when `events` (IN_CREATE, ...)
// happen in the directory at `path`. What happened is read from it with Read.
Result<UniqueFd> WatchDirectory(const std::string& path, std::uint32_t events);

// Blocks the signals in `set` for the calling thread, so that they wait for a SignalDescriptor.
Result<void> BlockSignals(const sigset_t& set);
// A descriptor (signalfd, non-blocking) that becomes readable when one of the signals in `set`, blocked
// first, is pending.
Result<UniqueFd> SignalDescriptor(const sigset_t& set);

// A descriptor (timerfd on CLOCK_MONOTONIC, non-blocking), disarmed: never readable until armed.
Result<UniqueFd> TimerDescriptor();
// Makes the timer descriptor readable from `when` on (at once if it has passed), until it is
// armed again; none: never. Either way an expiry not yet read is forgotten. Cannot fail for a
// descriptor TimerDescriptor made.
void ArmTimerDescriptor(int fd, std::optional<Deadline::Clock::time_point> when);

// The calling thread's kernel id (gettid), read once per thread and again after a fork.
std::uint32_t CurrentThreadId();
// The user this process acts as (geteuid), who owns its runtime folder and windows.
uid_t EffectiveUserId();
// This process's id (getpid).
std::uint32_t ProcessId();

// Nanoseconds of CLOCK_MONOTONIC (shared by every process of the machine) and of CLOCK_REALTIME.
std::uint64_t MonotonicNs();
std::uint64_t RealtimeNs();

// Fills `into` with random bytes from the kernel (getrandom), without blocking for its pool.
Result<void> RandomBytes(std::span<std::uint8_t> into);

}  // namespace ketra::sys

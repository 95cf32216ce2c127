// A real `ketra-server --headless` for one test, in the test's private runtime folder, with the
// counts it reports followed line by line, and what the kernel says about its memory and
// descriptors. The test's thread owns it.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {

class HeadlessServer {
 public:
  // Starts the server (through `launcher`, e.g. prlimit, if given) and reads its handle.
  // Throws std::runtime_error if no handle comes.
  explicit HeadlessServer(const PrivateRuntimeDir& dir, std::vector<std::string> launcher = {});

  const std::string& handle() const { return handle_; }
  pid_t pid() const { return process_->pid(); }
  ChildProcess& process() { return *process_; }

  // The server writes a line per count change; while the lines are not read, a channel's
  // unwritten count is replaced by its newer one (the server never waits for its reader), so a
  // test may see fewer lines than changes, but always each channel's latest count.
  //
  // Reads the server's lines until channel `channel` (1 or 2) has reached `value`. False at the
  // deadline, at end of output, or if the count went past `value` (counted more than sent).
  bool WaitForCount(int channel, std::int64_t value, Deadline deadline);
  // Reads lines until channel `channel` has reached at least `value`; false at the deadline.
  bool WaitForAtLeast(int channel, std::int64_t value, Deadline deadline);
  // Both at once: true if the lines read reach exactly these counts.
  bool WaitForCounts(std::int64_t channel1, std::int64_t channel2, Deadline deadline);
  std::int64_t count(int channel) const { return counts_.at(static_cast<std::size_t>(channel)); }

  // VmRSS and open descriptors of the server process, from /proc. The server is built like this
  // test; under AddressSanitizer or ThreadSanitizer, shadow memory and the allocator's
  // quarantine make resident memory say nothing about ours (kMemoryIsMeasurable is false).
  static constexpr bool kMemoryIsMeasurable =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
      false;
#else
      true;
#endif
  std::int64_t ResidentKiB() const;
  std::size_t OpenDescriptors() const;

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string handle_;
  std::array<std::int64_t, 3> counts_{};  // [1], [2]: the last count reported per channel
};

// Runs the real ketra-send with `args` in `dir` to its end.
Finished KetraSend(const PrivateRuntimeDir& dir, const std::vector<std::string>& args);

}  // namespace ketra::test

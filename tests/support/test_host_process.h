// A running ketra-test-host (test_host.cpp), started and read until it has announced its windows:
// the window-owning peer of the cross-process tests. Its windows are listed as it printed them;
// every read is bounded by the generous bound. Belongs to the thread that started it; the host
// is killed and reaped with it if still running (ChildProcess). In ketra_test_support.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace ketra::test {

class TestHost {
 public:
  // ketra-test-host with `args`, in our environment with `environment` on top. Throws
  // std::runtime_error (with the host's stderr) if it does not announce its windows in time.
  explicit TestHost(const std::vector<std::string>& args = {}, const Environment& environment = {});

  // The handles as printed ("handle H" lines), in order, and as numbers.
  const std::vector<std::string>& handles() const { return handles_; }
  const std::string& handle(std::size_t i = 0) const { return handles_.at(i); }
  std::uint32_t hwnd(std::size_t i = 0) const;
  std::vector<std::uint32_t> hwnds() const;

  pid_t pid() const { return process_.pid(); }
  ChildProcess& process() { return process_; }

  // Reads the host's lines until this one; false at end of its output or at the bound.
  bool Saw(const std::string& line);
  // Lines until `stop` (included); for checking what did NOT happen before it.
  std::vector<std::string> LinesUntil(const std::string& stop);
  // Closes stdin (the host's signal to end) and returns its exit code, -1 if it did not end.
  int End();

 private:
  ChildProcess process_;
  std::vector<std::string> handles_;
};

}  // namespace ketra::test

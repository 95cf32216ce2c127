/*
 * Starts the host and reads its output up to "ready", keeping the handle of each "handle" line
 * passed on the way. Later reads go on from there in the same stream, so the announcement is not
 * seen again.
 */
#include "support/test_host_process.h"

#include <stdexcept>

#include "support/generous_bound.h"

namespace ketra::test {

TestHost::TestHost(const std::vector<std::string>& args, const Environment& environment)
    : process_(KETRA_TEST_HOST, args, environment) {
  for (;;) {
    const auto line = process_.ReadLine(In(kGenerous));
    if (!line) throw std::runtime_error("ketra-test-host did not become ready: " + process_.err());
    if (*line == "ready") break;
    // Position 0 makes rfind test only the start of the line; "handle 42" is kept as "42", 7 being
    // the prefix's length.
    if (line->rfind("handle ", 0) == 0) handles_.push_back(line->substr(7));
  }
}

std::uint32_t TestHost::hwnd(std::size_t i) const { return static_cast<std::uint32_t>(std::stoul(handle(i))); }

std::vector<std::uint32_t> TestHost::hwnds() const {
  std::vector<std::uint32_t> numbers;
  for (std::size_t i = 0; i < handles_.size(); ++i) numbers.push_back(hwnd(i));
  return numbers;
}

bool TestHost::Saw(const std::string& line) { return process_.ReadUntil(line, In(kGenerous)); }

std::vector<std::string> TestHost::LinesUntil(const std::string& stop) {
  std::vector<std::string> lines;
  // Also stops at end of output or the bound, so the last line need not be `stop`.
  while (const auto line = process_.ReadLine(In(kGenerous))) {
    lines.push_back(*line);
    if (*line == stop) break;
  }
  return lines;
}

int TestHost::End() {
  // End of file on stdin makes the host leave; draining its output keeps it from blocking on a
  // full pipe first.
  process_.CloseStdin();
  process_.ReadToEnd(In(kGenerous));
  return process_.WaitForExit(In(kGenerous)).value_or(-1);
}

}  // namespace ketra::test

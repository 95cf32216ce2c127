/*
 * Starts the server as a child process and takes its first output line as the handle, so a
 * constructed object has a server that got that far. The waiting methods then consume its later
 * lines and share one record of the latest counts, while the /proc readers leave that record
 * alone.
 */
#include "headless_server.h"

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace ketra::test {

namespace {
constexpr std::chrono::seconds kStartBound{30};
}

HeadlessServer::HeadlessServer(const PrivateRuntimeDir& dir, std::vector<std::string> launcher) {
  std::string program = KETRA_SERVER;
  std::vector<std::string> args{"--headless"};
  if (!launcher.empty()) {
    // The program goes in first and the launcher's arguments before it: {"prlimit", "--nofile=64"}
    // runs prlimit with --nofile=64, the server's path, --headless.
    args.insert(args.begin(), program);
    args.insert(args.begin(), launcher.begin() + 1, launcher.end());
    program = launcher.front();
  }
  process_ = std::make_unique<ChildProcess>(program, args, dir.environment());
  const auto line = process_->ReadLine(In(kStartBound));
  if (!line || line->rfind("handle ", 0) != 0) {
    throw std::runtime_error("ketra-server --headless gave no handle: " + line.value_or("") + process_->err());
  }
  handle_ = line->substr(7);
}

bool HeadlessServer::WaitForAtLeast(int channel, std::int64_t value, Deadline deadline) {
  const auto at = static_cast<std::size_t>(channel);
  // A count already reached returns without reading. Lines of the other channel are recorded too,
  // since no later call can read them again.
  while (counts_.at(at) < value) {
    const auto line = process_->ReadLine(deadline);
    if (!line) return false;
    if (line->rfind("channel1 ", 0) == 0) counts_[1] = std::stoll(line->substr(9));
    if (line->rfind("channel2 ", 0) == 0) counts_[2] = std::stoll(line->substr(9));
  }
  return true;
}

bool HeadlessServer::WaitForCount(int channel, std::int64_t value, Deadline deadline) {
  return WaitForAtLeast(channel, value, deadline) && counts_.at(static_cast<std::size_t>(channel)) == value;
}

bool HeadlessServer::WaitForCounts(std::int64_t channel1, std::int64_t channel2, Deadline deadline) {
  // Waiting for channel 2 may read more channel 1 lines: for (3, 1), a "channel1 4" before
  // "channel2 1" must give false.
  return WaitForCount(1, channel1, deadline) && WaitForCount(2, channel2, deadline) && counts_[1] == channel1;
}

std::int64_t HeadlessServer::ResidentKiB() const {
  std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stoll skips the padding and stops before the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

std::size_t HeadlessServer::OpenDescriptors() const {
  const std::string path = "/proc/" + std::to_string(pid()) + "/fd";
  std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(path.c_str()), &::closedir);
  std::size_t count = 0;
  while (fds && ::readdir(fds.get()) != nullptr) ++count;
  // An unopened folder counts 0, which must not wrap below zero.
  return count >= 2 ? count - 2 : 0;  // without "." and ".."
}

Finished KetraSend(const PrivateRuntimeDir& dir, const std::vector<std::string>& args) {
  return RunToEnd(KETRA_SEND, args, dir.environment(), In(std::chrono::seconds(60)));
}

}  // namespace ketra::test

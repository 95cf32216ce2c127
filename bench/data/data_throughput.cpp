// ketra-bench-data: the throughput of data messages between two processes, against its floor, a
// plain copy of the same bytes over a Unix stream socket between two processes, in the same run.
//
//   ketra-bench-data [--mib N] [--count N] [--rounds N]
//
// Each round times --count data messages of --mib MiB sent with ketra_send_data to a window of a
// child process (whose procedure touches nothing and answers), then the same count of copies
// written to a child that reads them whole and acknowledges each with one byte, as the window's
// reply does. Rounds alternate the two so that a disturbance of the machine touches both; the
// medians are compared. Prints both figures in MB/s and their ratio, and exits 1 if the data
// messages reach less than half the floor's rate.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ketra/ketra.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kFloorRatio = 0.5;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "ketra-bench-data: %s\n", what.c_str());
  std::exit(2);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t Answer(void*, std::uint32_t, std::uint32_t msg, std::uint64_t, std::int64_t lparam) {
  if (msg == KETRA_WM_CLOSE) ketra_post_quit_message(0);
  if (msg != KETRA_WM_COPYDATA) return 0;
  return static_cast<std::int64_t>(reinterpret_cast<const ketra_copydata*>(lparam)->data_size);
}

// The receiving process: a window whose handle goes up `report`, served until WM_CLOSE.
[[noreturn]] void ServeWindow(int report) {
  std::uint32_t hwnd = 0;
  if (ketra_window_create(nullptr, nullptr, Answer, nullptr, 0, &hwnd) != KETRA_OK) _exit(3);
  if (!WriteAll(report, &hwnd, sizeof hwnd)) _exit(3);
  ketra_message m = KETRA_MESSAGE_INIT;
  while (ketra_get_message(&m, 0, 0, 0) == KETRA_OK && m.msg != KETRA_WM_QUIT) {
    std::int64_t ignored = 0;
    ketra_dispatch_message(&m, &ignored);
  }
  _exit(0);
}

// The floor's receiving process: reads each copy whole, acknowledges it with one byte.
[[noreturn]] void ServeCopies(int fd, std::size_t size) {
  std::vector<char> buffer(size);
  const char ack = 1;
  while (ReadAll(fd, buffer.data(), size)) {
    if (!WriteAll(fd, &ack, 1)) break;
  }
  _exit(0);
}

double MBps(std::size_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(took).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 1, count = 200;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const unsigned long value = std::strtoul(argv[i + 1], nullptr, 10);
    if (flag == "--mib" && value >= 1 && value <= 64) {
      mib = value;
    } else if (flag == "--count" && value >= 1) {
      count = value;
    } else if (flag == "--rounds" && value >= 1 && value <= 99) {
      rounds = static_cast<int>(value);
    } else {
      Die("usage: ketra-bench-data [--mib 1..64] [--count N] [--rounds 1..99]");
    }
  }
  const std::size_t size = std::min<std::size_t>(mib << 20, KETRA_DATA_LIMIT);
  const std::vector<char> bytes(size, 'd');

  // Both children are made before this process touches the library.
  int report[2];
  int copies[2];
  if (::pipe(report) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, copies) != 0) Die("no pipe");
  const pid_t windowOwner = ::fork();
  if (windowOwner == 0) ServeWindow(report[1]);
  const pid_t copier = ::fork();
  if (copier == 0) {
    ::close(copies[0]);
    ServeCopies(copies[1], size);
  }
  ::close(copies[1]);
  std::uint32_t hwnd = 0;
  if (windowOwner < 0 || copier < 0 || !ReadAll(report[0], &hwnd, sizeof hwnd)) Die("the receivers did not start");

  std::vector<double> data, floor;
  char ack = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
      std::int64_t result = 0;
      const int error = ketra_send_data(hwnd, 0, i, bytes.data(), size, KETRA_INFINITE, 0, &result);
      if (error != KETRA_OK || result != static_cast<std::int64_t>(size)) Die(ketra_strerror(error));
    }
    data.push_back(MBps(size * count, Clock::now() - start));
    const auto copyStart = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
      if (!WriteAll(copies[0], bytes.data(), size) || !ReadAll(copies[0], &ack, 1)) Die("the copy failed");
    }
    floor.push_back(MBps(size * count, Clock::now() - copyStart));
  }
  std::int64_t ignored = 0;
  ketra_send_message(hwnd, KETRA_WM_CLOSE, 0, 0, &ignored);
  ::close(copies[0]);
  ::waitpid(windowOwner, nullptr, 0);
  ::waitpid(copier, nullptr, 0);

  const double dataMBps = Median(data), floorMBps = Median(floor);
  const double ratio = dataMBps / floorMBps;
  std::printf("data messages of %zu MiB between processes: %.0f MB/s\n", mib, dataMBps);
  std::printf("the same bytes over a Unix stream socket:     %.0f MB/s (the floor)\n", floorMBps);
  std::printf("ratio %.2f, floor %.2f: %s\n", ratio, kFloorRatio, ratio >= kFloorRatio ? "met" : "MISSED");
  return ratio >= kFloorRatio ? 0 : 1;
}

#include "monitor/window_watch.h"

#include <array>
#include <chrono>

#include "monitor/exit_codes.h"
#include "runtime/errors.h"
#include "runtime/handle_space.h"
#include "sys/system.h"

namespace ketra::monitor {

namespace {

constexpr std::uint32_t kWatchSeq = 1;
// The post service answers at once; this only bounds a wait on an owner that is being killed.
constexpr auto kReplyWait = std::chrono::seconds(10);

std::string WindowWords(std::uint32_t hwnd) { return "window " + std::to_string(hwnd); }

bool ReadReply(int fd, rt::wire::Reply* reply) {
  std::array<std::uint8_t, rt::wire::kFrameSize> frame{};
  std::size_t have = 0;
  const sys::Deadline deadline = sys::Deadline::After(kReplyWait);
  while (have < frame.size()) {
    pollfd p{fd, POLLIN, 0};
    const auto ready = sys::Poll(std::span(&p, 1), deadline);
    if (!ready || *ready == 0) return false;
    const auto n = sys::Read(fd, std::span(frame).subspan(have));
    if (!n || *n == 0) return false;
    have += *n;
  }
  const auto decoded = rt::wire::DecodeReply(frame.data());
  if (!decoded || decoded->seq != kWatchSeq) return false;
  *reply = *decoded;
  return true;
}

}  // namespace

std::unique_ptr<WindowWatch> WindowWatch::Start(std::uint32_t hwnd, int* exitCode, std::string* problem) {
  std::string folderProblem;
  if (rt::handles::Folder(&folderProblem) == nullptr) {
    *exitCode = kExitFailure;
    *problem = folderProblem;
    return nullptr;
  }
  rt::DWORD error = rt::ERROR_SUCCESS;
  sys::UniqueFd fd = rt::handles::Connect(hwnd, rt::handles::Port::Post, &error);
  if (!fd) {
    *exitCode = error == rt::ERROR_INVALID_WINDOW_HANDLE ? kExitNoWindow : kExitFailure;
    *problem = error == rt::ERROR_INVALID_WINDOW_HANDLE ? "no window has handle " + std::to_string(hwnd)
               : error == rt::ERROR_ACCESS_DENIED      ? WindowWords(hwnd) + " belongs to another user"
                                                       : "cannot reach " + WindowWords(hwnd) + ": error " +
                                                        std::to_string(error);
    return nullptr;
  }
  rt::wire::Request watch;
  watch.kind = rt::wire::Kind::Watch;
  watch.seq = kWatchSeq;
  watch.hwnd = hwnd;
  const auto bytes = rt::wire::Encode(watch);
  rt::wire::Reply reply;
  const auto sent = sys::Send(fd.get(), bytes, 0);
  if (!sent || *sent != bytes.size() || !ReadReply(fd.get(), &reply)) {
    // The owner closed the connection: its window went away meanwhile.
    *exitCode = kExitNoWindow;
    *problem = "no window has handle " + std::to_string(hwnd);
    return nullptr;
  }
  if (reply.status != rt::ERROR_SUCCESS) {
    *exitCode = reply.status == rt::ERROR_INVALID_WINDOW_HANDLE ? kExitNoWindow
                : reply.status == rt::ERROR_NOT_ENOUGH_QUOTA    ? kExitTooManyMonitors
                                                                : kExitFailure;
    *problem = reply.status == rt::ERROR_INVALID_WINDOW_HANDLE ? "no window has handle " + std::to_string(hwnd)
               : reply.status == rt::ERROR_NOT_ENOUGH_QUOTA
                   ? WindowWords(hwnd) + " already has as many monitors as it takes"
                   : WindowWords(hwnd) + " refused the monitor: error " + std::to_string(reply.status);
    return nullptr;
  }
  return std::make_unique<WindowWatch>(hwnd, std::move(fd));
}

WindowWatch::ReadResult WindowWatch::ReadRecords(const std::function<void(const rt::wire::Record&)>& each) {
  std::array<std::uint8_t, 256 * rt::wire::kRecordSize> chunk{};  // a batch in one read (see Loop)
  const auto n = sys::Read(fd_.get(), chunk);
  if (!n) {
    const int code = n.error().code();
    return code == EAGAIN || code == EWOULDBLOCK ? ReadResult::More : ReadResult::Ended;
  }
  if (*n == 0) return ReadResult::Ended;
  buf_.insert(buf_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
  std::size_t at = 0;
  for (; buf_.size() - at >= rt::wire::kRecordSize; at += rt::wire::kRecordSize) {
    const auto record = rt::wire::DecodeRecord(buf_.data() + at);
    if (!record) return ReadResult::Ended;
    each(*record);
  }
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(at));
  return *n == chunk.size() ? ReadResult::Full : ReadResult::More;
}

}  // namespace ketra::monitor

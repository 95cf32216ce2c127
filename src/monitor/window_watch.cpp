#include "monitor/window_watch.h"

#include <array>

#include "cli/exit_codes.h"
#include "cli/printable.h"

namespace ketra::monitor {

namespace {

// "window 123", with its title when it has one and still lives: "window 123 \"Editor\"".
std::string WindowWords(std::uint32_t hwnd) {
  std::string words = "window " + std::to_string(hwnd);
  std::array<char, KETRA_WINDOW_NAME_MAX + 1> title{};
  std::size_t length = 0;
  if (ketra_get_window_text(hwnd, title.data(), title.size(), &length) == KETRA_OK && length > 0) {
    words += " \"" + cli::Printable(title.data()) + '"';
  }
  return words;
}

// The library's words for what ended the watch.
std::string Problem(const ketra_monitor* monitor) {
  std::string words(256, '\0');
  std::size_t length = 0;
  if (ketra_monitor_problem(monitor, words.data(), words.size(), &length) != KETRA_OK) return "";
  if (length >= words.size()) {
    words.resize(length + 1);
    if (ketra_monitor_problem(monitor, words.data(), words.size(), &length) != KETRA_OK) return "";
  }
  words.resize(length);
  return words;
}

int ExitCodeFor(int error) {
  switch (error) {
    case KETRA_ERROR_INVALID_WINDOW_HANDLE: return cli::kExitNoWindow;
    case KETRA_ERROR_NOT_ENOUGH_QUOTA: return cli::kExitTooManyMonitors;
    case KETRA_ERROR_TIMEOUT: return cli::kExitNoAnswer;
    default: return cli::kExitFailure;
  }
}

}  // namespace

std::unique_ptr<WindowWatch> WindowWatch::Start(std::uint32_t hwnd, int* exitCode, std::string* problem) {
  ketra_monitor* opened = nullptr;
  const int error = ketra_monitor_open(hwnd, KETRA_MONITOR_TIMEOUT_MS, &opened);
  if (error != KETRA_OK) {
    *exitCode = error == KETRA_ERROR_INVALID_WINDOW_HANDLE ? cli::kExitNoWindow : cli::kExitFailure;
    *problem = error == KETRA_ERROR_INVALID_WINDOW_HANDLE ? "no window has handle " + std::to_string(hwnd)
               : error == KETRA_ERROR_ACCESS_DENIED      ? WindowWords(hwnd) + " belongs to another user"
                                                         : "cannot reach " + WindowWords(hwnd) + ": error " +
                                                          std::to_string(error);
    return nullptr;
  }
  return std::make_unique<WindowWatch>(hwnd, opened);
}

WindowWatch::ReadResult WindowWatch::ReadRecords(const std::function<void(const ketra_monitor_record&)>& each,
                                                 int* exitCode, std::string* problem) {
  std::array<ketra_monitor_record, 256> records{};  // a batch in one read (see Loop)
  records[0].size = sizeof(ketra_monitor_record);
  std::size_t count = 0;
  const int error = ketra_monitor_read(monitor_.get(), 0, records.data(), records.size(), &count);
  if (error == KETRA_OK) {
    for (std::size_t i = 0; i < count; ++i) each(records[i]);
    return count == records.size() ? ReadResult::Full : ReadResult::More;
  }
  *problem = Problem(monitor_.get());
  if (error == KETRA_ERROR_INVALID_WINDOW_HANDLE) {
    // Gone before it answered: as if it had not been there. The library may have taken the
    // answer in this same call, so attached() is asked after it.
    *exitCode = attached() ? cli::kExitOk : cli::kExitNoWindow;
    return ReadResult::Ended;
  }
  *exitCode = ExitCodeFor(error);
  return ReadResult::Failed;
}

}  // namespace ketra::monitor

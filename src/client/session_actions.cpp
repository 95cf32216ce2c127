// The actions that address the user's whole session rather than one window.
#include <cstddef>
#include <string>
#include <vector>

#include "client/actions.h"
#include "client/exit_codes.h"
#include "cli/printable.h"

namespace ketra::client {

namespace {

// Every outcome of one broadcast, kept by its callback (on the calling thread).
struct Outcomes {
  std::vector<ketra_broadcast_result> all;
  bool outOfMemory = false;

  static void Keep(void* self, const ketra_broadcast_result* outcome) noexcept {
    auto& outcomes = *static_cast<Outcomes*>(self);
    try {
      outcomes.all.push_back(*outcome);
    } catch (...) {  // nothing may unwind into the library
      outcomes.outOfMemory = true;
    }
  }
};

}  // namespace

int Broadcast(const Options& o, const Console& console) {
  Outcomes kept;
  std::size_t reached = 0;
  int error = ketra_broadcast(o.msg, o.wParam, o.lParam, o.timeoutMs, o.post ? KETRA_BROADCAST_POST : 0,
                              &Outcomes::Keep, &kept, &reached);
  if (error == KETRA_OK && kept.outOfMemory) error = KETRA_ERROR_NOT_ENOUGH_MEMORY;
  if (error != KETRA_OK) {
    console.err << "ketra-send: " << ketra_strerror(error) << '\n';
    return ExitCodeFor(static_cast<std::uint32_t>(error));
  }
  if (reached == 0) {
    console.err << "ketra-send: there is no window to broadcast to\n";
    return kExitNoWindow;
  }
  const std::vector<ketra_broadcast_result>& outcomes = kept.all;
  int code = kExitOk;
  std::size_t failed = 0;
  for (const ketra_broadcast_result& r : outcomes) {
    console.out << r.hwnd;
    const auto rError = static_cast<std::uint32_t>(r.error);
    if (r.error != KETRA_OK) {
      console.out << " failed: " << DescribeFailure(rError, r.hwnd, WaitBoundMs(o)) << '\n';
      if (failed++ == 0) code = ExitCodeFor(rError);
    } else if (o.post) {
      console.out << " posted\n";
    } else {
      console.out << " result " << r.result << '\n';
    }
  }
  if (failed > 0) {
    console.err << "ketra-send: " << failed << " of " << outcomes.size()
                << " windows did not take the message\n";
  }
  return code;
}

namespace {

// A class name or title in a listing: in double quotes, so that spaces and an empty name stay
// readable; a quote inside is escaped like any byte Printable escapes.
std::string Quoted(const char* name) {
  std::string shown = cli::Printable(name);
  std::string out = "\"";
  for (const char c : shown) {
    if (c == '"') {
      out += "\\x22";
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace

int ListWindows(const Console& console) {
  std::vector<ketra_window_info> windows;
  ketra_window_info blank{};
  blank.size = sizeof blank;
  std::size_t count = 0;
  do {  // windows may come and go between two calls
    windows.assign(count + 16, blank);
    if (const int error = ketra_list_windows(windows.data(), windows.size(), &count); error != KETRA_OK) {
      console.err << "ketra-send: " << ketra_strerror(error) << '\n';
      return ExitCodeFor(static_cast<std::uint32_t>(error));
    }
  } while (count > windows.size());
  windows.resize(count);
  if (console.outIsTerminal) console.out << "HANDLE PID PROGRAM CLASS TITLE\n";
  for (const ketra_window_info& w : windows) {
    console.out << w.hwnd << ' ' << w.pid << ' ' << cli::Printable(w.program) << ' ' << Quoted(w.class_name) << ' '
                << Quoted(w.title) << '\n';
  }
  return kExitOk;
}

}  // namespace ketra::client

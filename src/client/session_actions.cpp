// The actions that address the user's whole session rather than one window.
#include <cstddef>
#include <string>

#include "client/actions.h"
#include "client/exit_codes.h"
#include "runtime/session.h"

namespace ketra::client {

int Broadcast(const Options& o, const Console& console) {
  const auto outcomes = rt::BroadcastMessage(o.msg, o.wParam, o.lParam, o.post, o.timeoutMs);
  if (outcomes.empty()) {
    console.err << "ketra-send: there is no window to broadcast to\n";
    return kExitNoWindow;
  }
  int code = kExitOk;
  std::size_t failed = 0;
  for (const rt::BroadcastOutcome& r : outcomes) {
    console.out << r.hwnd;
    if (!r.ok) {
      console.out << " failed: " << DescribeFailure(r.error, r.hwnd, o.timeoutMs) << '\n';
      if (failed++ == 0) code = ExitCodeFor(r.error);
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

int ListWindows(const Console& console) {
  if (console.outIsTerminal) console.out << "HANDLE PID PROGRAM\n";
  for (const rt::WindowInfo& w : rt::ListWindows()) {
    console.out << w.hwnd << ' ' << w.processId << ' ' << w.program << '\n';
  }
  return kExitOk;
}

}  // namespace ketra::client

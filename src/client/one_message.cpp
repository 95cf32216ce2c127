// A single message to one window: a send prints the procedure's result, a post prints nothing.
#include "client/actions.h"
#include "client/connection.h"
#include "client/exit_codes.h"

namespace ketra::client {

int SendOrPostOne(const Options& o, const Console& console) {
  if (o.data) return SendDataOne(o, console);
  std::uint32_t error = KETRA_OK;
  std::int64_t result = 0;
  if (o.post) {
    // Bound by --timeout, or by the library's default: a stopped program never holds a post up.
    error = static_cast<std::uint32_t>(ketra_post_message_timeout(o.hwnd, o.msg, o.wParam, o.lParam, o.timeoutMs));
  } else if (const Connection connection = OpenConnection(o.hwnd, o.timeoutMs, &error)) {
    error = static_cast<std::uint32_t>(
        ketra_connection_send(connection.get(), o.msg, o.wParam, o.lParam, o.timeoutMs, &result));
  }
  if (error != KETRA_OK) {
    console.err << "ketra-send: " << DescribeFailure(error, o.hwnd, WaitBoundMs(o)) << '\n';
    return ExitCodeFor(error);
  }
  if (!o.post) console.out << "result " << result << '\n';
  return kExitOk;
}

}  // namespace ketra::client

// A single message to one window: a send prints the procedure's result, a post prints nothing.
#include <memory>

#include "client/actions.h"
#include "client/exit_codes.h"
#include "runtime/channel.h"

namespace ketra::client {

int SendOrPostOne(const Options& o, const Console& console) {
  rt::DWORD error = rt::ERROR_SUCCESS;
  const std::unique_ptr<rt::Channel> channel = rt::Channel::Open(o.hwnd, &error);
  bool ok = false;
  rt::LRESULT result = 0;
  if (channel) {
    ok = o.post ? channel->Post(o.msg, o.wParam, o.lParam, o.timeoutMs, &error)
                : channel->Send(o.msg, o.wParam, o.lParam, o.timeoutMs, &result, &error);
  }
  if (!ok) {
    console.err << "ketra-send: " << DescribeFailure(error, o.hwnd, o.timeoutMs) << '\n';
    return ExitCodeFor(error);
  }
  if (!o.post) console.out << "result " << result << '\n';
  return kExitOk;
}

}  // namespace ketra::client

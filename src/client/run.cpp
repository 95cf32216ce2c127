#include "client/run.h"

#include <string>

#include "client/actions.h"
#include "client/exit_codes.h"
#include "runtime/session.h"

namespace ketra::client {

namespace {

int RunAction(const Options& options, const Console& console) {
  switch (options.action) {
    case Action::One: return SendOrPostOne(options, console);
    case Action::Count: return SendOrPostSeries(options, console);
    case Action::Broadcast: return Broadcast(options, console);
    case Action::List: return ListWindows(console);
  }
  return kExitFailure;
}

}  // namespace

int Run(const Options& options, const Console& console) {
  // A folder that is not ours or is open to others is refused up front, with the runtime's
  // own words, rather than showing up later as a vague connection failure.
  std::string folder, problem;
  if (!rt::CheckRuntimeDirectory(&folder, &problem)) {
    console.err << "ketra-send: " << problem << '\n';
    return kExitFailure;
  }
  const int code = RunAction(options, console);
  console.out.flush();
  if (!console.out) {
    console.err << "ketra-send: cannot write to standard output\n";
    return code == kExitOk ? kExitFailure : code;
  }
  return code;
}

}  // namespace ketra::client

#include "client/run.h"

#include <ketra/ketra.h>

#include "client/actions.h"
#include "client/exit_codes.h"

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
  char problem[512] = "";
  if (const int error = ketra_check_runtime_folder(problem, sizeof problem); error != KETRA_OK) {
    console.err << "ketra-send: " << (problem[0] != '\0' ? problem : ketra_strerror(error)) << '\n';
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

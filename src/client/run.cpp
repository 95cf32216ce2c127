#include "client/run.h"

#include <ketra/ketra.h>

#include "cli/runtime_folder.h"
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
  if (const auto problem = cli::RuntimeFolderProblem()) {
    console.err << "ketra-send: " << *problem << '\n';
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

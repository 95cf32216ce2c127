#include "client/run.h"

#include <ketra/ketra.h>

#include "cli/printable.h"
#include "cli/runtime_folder.h"
#include "cli/window_name.h"
#include "client/actions.h"
#include "client/exit_codes.h"

namespace ketra::client {

namespace {

// --registered NAME: the number registered for the name, in place of --msg. A failure is said in
// words (the table's own when it is refused) and ends the run with kExitFailure.
bool FindRegisteredNumber(Options* options, const Console& console) {
  if (options->messageName.empty()) return true;
  const int error = ketra_register_message(options->messageName.c_str(), &options->msg);
  if (error == KETRA_OK) return true;
  char problem[512] = "";
  if (error == KETRA_ERROR_RUNTIME_UNAVAILABLE) (void)ketra_check_registered_messages(problem, sizeof problem);
  console.err << "ketra-send: cannot register the message name " << cli::Printable(options->messageName) << ": "
              << (problem[0] != '\0' ? problem : ketra_strerror(error)) << '\n';
  return false;
}

// --find / --title: the handle of the first window with that class and title. Else the exit
// code (kExitNoWindow when nothing matches), with words that say what was looked for, where.
int FindTargetWindow(Options* options, const Console& console) {
  const cli::WindowByName name{options->findClass, options->findTitle};
  if (!name.given()) return kExitOk;
  const cli::FoundWindow found = cli::FindWindowByName(name);
  if (found.problem.empty()) {
    options->hwnd = found.hwnd;
    return kExitOk;
  }
  console.err << "ketra-send: " << found.problem << '\n';
  return found.noWindow ? kExitNoWindow : kExitFailure;
}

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
  Options resolved = options;
  if (!FindRegisteredNumber(&resolved, console)) return kExitFailure;
  if (const int code = FindTargetWindow(&resolved, console); code != kExitOk) return code;
  const int code = RunAction(resolved, console);
  console.out.flush();
  if (!console.out) {
    console.err << "ketra-send: cannot write to standard output\n";
    return code == kExitOk ? kExitFailure : code;
  }
  return code;
}

}  // namespace ketra::client

#include "server_main.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "SUnit1.h"
#include "display_check.h"
#include "forms/application.h"
#include "headless.h"
#include "main_icon.h"
#include "program_end.h"
#include "qt_options.h"
#include "runtime/base/errors.h"
#include "runtime/transport/runtime_directory.h"
#include "sys/descriptors.h"
#include "termination_signals.h"

using ketra::forms::Application;

namespace {

constexpr int kExitBadArguments = 2;
// Descriptors that must be free before Qt starts: Qt loads plugins and fonts and makes its own
// wake-ups before any of ours exist, and at its first failure it aborts with a core dump. The
// runtime later checks for the room a message window needs and says so itself.
constexpr int kDescriptorsToStart = 16;

}  // namespace

void ServerMain(int argc, char** argv) {
  CLI::App options(
      "Shows the Ketra Msg Server window. Create Msg Thread starts a message thread and shows "
      "the handle of its window; programs of the same user (such as ketra-send) send messages to "
      "that handle, and the window counts client messages on channels 1 and 2 "
      "(message 2048 with WParam 1 or 2).",
      "ketra-server");
  bool headless = false;
  options.add_flag("--headless", headless,
                   "Run without a display: start a message thread at once and write 'handle N', "
                   "then 'channel1 N' / 'channel2 N' on every count change, and 'closed' once the "
                   "message thread has ended, to standard output. SIGINT or SIGTERM ends it.");
  options.set_version_flag("--version", "ketra-server " KETRA_VERSION,
                           "Print the version and exit");
  options.footer("Qt's own options (-platform, -style, -display, -geometry, -reverse, ...) are "
                 "passed on to Qt; any other option is refused.");
  // Qt takes its options from the whole command line itself; ours are parsed without them, so
  // that an option neither knows is refused instead of silently ignored.
  const SplitCommandLine split = SplitQtOptions(argc, argv);
  std::vector<std::string> ours(split.ours.rbegin(), split.ours.rend());  // CLI11 wants them reversed
  try {
    options.parse(ours);
  } catch (const CLI::ParseError& e) {
    const int code = options.exit(e);  // help and version: 0, on standard output
    EndProgram(code == 0 ? 0 : kExitBadArguments);
  }
  // A folder that is not ours or is open to others is refused here, in the runtime's own words,
  // rather than later as a vague failure to create the message window.
  std::string folder, problem;
  if (!ketra::rt::CheckRuntimeDirectory(&folder, &problem)) {
    std::fprintf(stderr, "ketra-server: %s\n", problem.c_str());
    EndProgram(1);
  }
  if (!ketra::sys::CheckSpareDescriptors(kDescriptorsToStart)) {
    std::fprintf(stderr, "ketra-server: cannot start: %s\n",
                 ketra::rt::ErrorText(ketra::rt::ERROR_TOO_MANY_OPEN_FILES).c_str());
    EndProgram(1);
  }
  if (headless) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (const auto noDisplay = MissingDisplay(split.platform, split.displayGiven)) {
    std::fprintf(stderr, "%s\n", noDisplay->c_str());
    EndProgram(1);
  }

  std::unique_ptr<ketra::forms::TApplication> application;
  std::unique_ptr<TerminationSignals> signals;
  try {
    // The application makes the descriptors of its main loop (eventfds among them): out of
    // descriptors or memory, it throws, and that must end in words, not in an abort.
    application = std::make_unique<ketra::forms::TApplication>(argc, argv);
    Application->Initialize();
    Application->SetIcon(MainIconXpm());
    Application->CreateForm(SForm1);
    signals = std::make_unique<TerminationSignals>([] { Application->Terminate(); });
  } catch (const std::exception& e) {
    // Before the loop runs there is no window to show it in: say it and stop, never abort.
    std::fprintf(stderr, "ketra-server: cannot start: %s\n", e.what());
    EndProgram(1);
  }
  if (headless && !StartHeadless()) EndProgram(1);
  Application->Run();
  if (headless) FinishHeadless();
  EndProgram(0);
}

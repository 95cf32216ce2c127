/*
 * Turns argv into Options, or into an ending that carries the text and exit code for main. CLI11
 * first gathers the words as strings and records which options appeared. The ways of choosing a
 * window are then checked against each other, and only after that are the handle and the numbers
 * parsed. The first problem returns at once, so a run reports one problem and never hands out
 * half-filled options.
 */
#include "monitor/options.h"

#include <CLI/CLI.hpp>

#include <limits>

#include "cli/command_line.h"
#include "cli/exit_codes.h"
#include "cli/numbers.h"
#include "cli/window_handle.h"

namespace ketra::monitor {

namespace {

// A raw string: line breaks, indents and quotes are kept exactly as typed here.
constexpr const char* kFooter = R"(--find CLASS and --title TITLE choose the window by its class name and title (ASCII letters
in any case; either alone, or both): the first such window, in handle order.
Numbers are decimal or hexadecimal with 0x. --message and --pid may be given
more than once; a message is shown if it matches any of them.

Output on stdout, one line per message, when the window procedure has returned:
  TIME_US HANDLE HOW PID PROGRAM MESSAGE NAME WPARAM LPARAM RESULT PROC_US
  TIME_US  wall-clock time (CLOCK_REALTIME) the procedure started, in microseconds
  HOW      sent | posted | broadcast | local (from the window's own process)
  RESULT   the procedure's result for a send, "-" for a post
  PROC_US  time spent in the window procedure, in microseconds
  N messages not shown   (before the next line, when this monitor fell behind)
With --json, one object per line with the keys time_us, hwnd, how, pid, program, msg,
name, wparam, lparam, result, proc_us; and {"hwnd":H,"not_shown":N}.
Ctrl-C (SIGINT) or SIGTERM ends it after writing what it has.

Exit codes:
  0  done: --count reached, interrupted, or the window is gone
  2  bad arguments
  3  no window has that handle, class or title
  5  the window's owner does not answer (the program is stopped or hung)
  6  any other failure (e.g. the runtime folder cannot be used)
  7  the window already has as many monitors as it takes (16)

ketra-send and ketra-monitor share these numbers; 4 is ketra-send's "queue full" (this
program used 4 for 7 before).

Environment:
  KETRA_RUNTIME_DIR  the folder of the windows' sockets; default $XDG_RUNTIME_DIR/ketra,
                     else /tmp/ketra-<uid>. It must belong to you and be closed to others.
)";

constexpr std::string_view kProgram = "ketra-monitor";

cli::Ending Refuse(const std::string& problem) { return cli::Refuse(kProgram, problem); }

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{"Shows the messages that reach a window: one line per message, as they are handled.",
               "ketra-monitor"};
  cli::Dress(app, kFooter);

  // Numbers are taken as text, so that the cli parsers below decide on decimal or 0x forms and
  // ranges, and word the refusals.
  std::string handle, count, findClass, findTitle;
  std::vector<std::string> messages, pids;
  bool all = false, json = false;
  auto* handleOpt = app.add_option("HANDLE", handle, "the window's handle, 1 to 4294967294");
  handleOpt->type_name("");
  auto* findOpt = app.add_option("--find", findClass, "the window with this class name, not HANDLE");
  findOpt->type_name("CLASS");
  auto* titleOpt = app.add_option("--title", findTitle, "the window with this title, not HANDLE");
  titleOpt->type_name("TITLE");
  auto* allOpt = app.add_flag("--all", all, "every live window of yours, and those that appear later");
  app.add_flag("--json", json, "one JSON object per line");
  app.add_option("--message", messages, "show only messages with number N")->type_name("N");
  app.add_option("--pid", pids, "show only messages sent by process PID")->type_name("PID");
  app.add_option("--count", count, "stop after N messages shown")->type_name("N");
  cli::AddVersionFlag(app);

  if (auto ending = cli::Parse(app, argc, argv)) return *ending;

  CommandLine c;
  c.run = true;
  Options& o = c.options;
  o.all = all;
  o.json = json;
  const bool hasHandle = handleOpt->count() > 0;
  // Presence on the command line decides, not the text, so an empty CLASS or TITLE still reaches
  // WindowNameProblem.
  if (findOpt->count() > 0) o.byName.className = findClass;
  if (titleOpt->count() > 0) o.byName.title = findTitle;
  if (all && o.byName.given()) return Refuse("--all watches every window: give no --find or --title");
  if (hasHandle && o.byName.given()) return Refuse("give either HANDLE or --find / --title, not both");
  // Exactly one way of choosing must be left. Both sides true means --all with a HANDLE, since
  // --all with a name was refused above; both false means nothing was chosen. The message relies
  // on that order of checks.
  if (all == (hasHandle || o.byName.given())) {
    return Refuse(all ? "--all takes no HANDLE" : "give a HANDLE, --find / --title, or --all");
  }
  if (const auto problem = cli::WindowNameProblem(o.byName)) return Refuse(*problem);
  (void)allOpt;
  std::string problem;
  if (hasHandle) {
    // Without a HANDLE, hwnd stays 0: Run looks the window up by name or, with --all, does not use
    // it.
    const auto h = cli::ParseWindowHandle(handle, "--all", &problem);
    if (!h) return Refuse(problem);
    o.hwnd = *h;
  }
  for (const auto& text : messages) {
    const auto m = cli::ParseWord(text, &problem);
    if (!m) return Refuse("--message: " + problem);
    o.messages.push_back(*m);
  }
  for (const auto& text : pids) {
    // The upper limit is 2147483647, the largest signed 32-bit value, so the narrowing cast below
    // loses nothing.
    const auto p = cli::ParseUnsigned(text, 1, std::numeric_limits<std::int32_t>::max(), &problem);
    if (!p) return Refuse("--pid: " + problem);
    o.pids.push_back(static_cast<std::uint32_t>(*p));
  }
  if (!count.empty()) {
    // Zero is refused, so a count that is set is at least 1; the loop compares after each line
    // shown, and a count of 1 ends the run with the first.
    const auto n = cli::ParseUnsigned(count, 1, std::numeric_limits<std::uint64_t>::max(), &problem);
    if (!n) return Refuse("--count: " + problem);
    o.count = *n;
  }
  return c;
}

}  // namespace ketra::monitor

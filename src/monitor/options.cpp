#include "monitor/options.h"

#include <CLI/CLI.hpp>

#include <limits>

#include "client/numbers.h"
#include "client/parse_arguments.h"
#include "monitor/exit_codes.h"

namespace ketra::monitor {

namespace {

constexpr const char* kFooter = R"(Numbers are decimal or hexadecimal with 0x. --message and --pid may be given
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
  3  no window has that handle
  4  the window already has as many monitors as it takes (16)
  5  the window's owner does not answer (the program is stopped or hung)
  6  any other failure (e.g. the runtime folder cannot be used)

Environment:
  KETRA_RUNTIME_DIR  the folder of the windows' sockets; default $XDG_RUNTIME_DIR/ketra,
                     else /tmp/ketra-<uid>. It must belong to you and be closed to others.
)";

CommandLine Refuse(const std::string& problem) {
  CommandLine c;
  c.exitCode = kExitBadArguments;
  c.err = "ketra-monitor: " + problem + "\nRun 'ketra-monitor --help' to see the options.\n";
  return c;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{"Shows the messages that reach a window: one line per message, as they are handled.",
               "ketra-monitor"};
  app.footer(kFooter);
  app.get_formatter()->column_width(22);

  std::string handle, count;
  std::vector<std::string> messages, pids;
  bool all = false, json = false;
  auto* handleOpt = app.add_option("HANDLE", handle, "the window's handle, 1 to 4294967295");
  handleOpt->type_name("");
  auto* allOpt = app.add_flag("--all", all, "every live window of yours, and those that appear later");
  app.add_flag("--json", json, "one JSON object per line");
  app.add_option("--message", messages, "show only messages with number N")->type_name("N");
  app.add_option("--pid", pids, "show only messages sent by process PID")->type_name("PID");
  app.add_option("--count", count, "stop after N messages shown")->type_name("N");
  app.set_version_flag("--version", "ketra-monitor " KETRA_VERSION, "print the version and exit");

  if (auto finished = client::ParseArguments<CommandLine>(app, argc, argv, Refuse)) return *finished;

  CommandLine c;
  c.run = true;
  Options& o = c.options;
  o.all = all;
  o.json = json;
  const bool hasHandle = handleOpt->count() > 0;
  if (all == hasHandle) return Refuse(all ? "--all takes no HANDLE" : "give a HANDLE, or --all");
  (void)allOpt;
  std::string problem;
  if (hasHandle) {
    const auto h = client::ParseUnsigned(handle, 1, std::numeric_limits<std::uint32_t>::max(), &problem);
    if (!h || *h == 0xFFFF || *h == 0xFFFFFFFF) {
      return Refuse("HANDLE: \"" + handle + "\" is not a window's handle (1 to 4294967294, not 65535)");
    }
    o.hwnd = static_cast<std::uint32_t>(*h);
  }
  for (const auto& text : messages) {
    const auto m = client::ParseWord(text, &problem);
    if (!m) return Refuse("--message: " + problem);
    o.messages.push_back(*m);
  }
  for (const auto& text : pids) {
    const auto p = client::ParseUnsigned(text, 1, std::numeric_limits<std::int32_t>::max(), &problem);
    if (!p) return Refuse("--pid: " + problem);
    o.pids.push_back(static_cast<std::uint32_t>(*p));
  }
  if (!count.empty()) {
    const auto n = client::ParseUnsigned(count, 1, std::numeric_limits<std::uint64_t>::max(), &problem);
    if (!n) return Refuse("--count: " + problem);
    o.count = *n;
  }
  return c;
}

}  // namespace ketra::monitor

/*
 * Turns the arguments of ketra-send into checked Options, or into a refusal. CLI11 only collects
 * the texts and flags; the code then rejects combinations that contradict each other, and only
 * after that converts the values, so a wrong combination is reported before a wrong number.
 * Nothing here contacts a window: names given by --find, --title or --registered are stored as
 * text for Run to look up.
 */
#include "client/options.h"

#include <CLI/CLI.hpp>

#include <limits>
#include <optional>
#include <vector>

#include "cli/command_line.h"
#include "cli/numbers.h"
#include "cli/window_handle.h"
#include "cli/window_name.h"
#include "client/exit_codes.h"

namespace ketra::client {

namespace {

// These words repeat limits, defaults and exit codes that the code sets elsewhere, so a change
// there has to be made here too.
constexpr const char* kFooter = R"(--registered NAME sends the message registered under NAME (ASCII letters in
any case): the number every program of yours gets for that name, registered now if none has yet.
--data FILE sends a data message (WM_COPYDATA): FILE's bytes (- reads standard input), at most
64 MiB, with the number --tag N (default 0); WParam is 0 unless --wparam says otherwise.
Numbers are decimal or hexadecimal with 0x; --wparam and --lparam also take
negative values (-1 is sent as 0xFFFFFFFFFFFFFFFF). A window's handle is 1 to 4294967294; 65535 is the
broadcast handle: use --broadcast.

Output on stdout:
  a send           result N                      (the window procedure's result, signed)
  a post           nothing
  --count, sends   sent N in S s: R msg/s, p50 A us, p99 B us, max C us
  --count, posts   posted N in S s: R msg/s, queued Q, refused F (queue full)
  --broadcast      HANDLE result N | HANDLE posted | HANDLE failed: WORDS   (one line per window)
  --list           HANDLE PID PROGRAM CLASS TITLE   (one line per window; a header only on a
                   terminal; CLASS and TITLE in double quotes, escaped as needed)
Every error goes to stderr in words. A long --count run shows its progress on stderr when
stderr is a terminal. Posts refused because the window's queue is full are counted, reported
and end the run with exit code 4.

--find CLASS and --title TITLE choose the window by its class name and title (ASCII letters
in any case) in place of HANDLE: the first window that has them, message-only ones included.
The server's message thread has the class KetraMsgServerWorker.

Exit codes:
  0  done
  2  bad arguments
  3  no window has that handle, class or title (or no window at all, for --broadcast)
  4  the window's message queue is full
  5  the window did not answer within --timeout
  6  any other failure (e.g. the runtime folder cannot be used)

Environment:
  KETRA_RUNTIME_DIR  the folder of the windows' sockets; default $XDG_RUNTIME_DIR/ketra,
                     else /tmp/ketra-<uid>. It must belong to you and be closed to others.
)";

// Values as typed. Keeping numbers as text lets the cli parsers check ranges and lets each refusal
// name its option. CLI11 holds references to these strings, so the object must live until parsing
// is done.
struct Texts {
  std::string handle, msg, messageName, wParam, lParam, count, timeout, findClass, findTitle;
  std::string dataPath, tag;  // --data, --tag
};

constexpr std::string_view kProgram = "ketra-send";

cli::Ending Refuse(const std::string& problem) { return cli::Refuse(kProgram, problem); }

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{"Sends or posts window messages to a window of another program, by its handle.",
               "ketra-send"};
  cli::Dress(app, kFooter);

  Texts t;
  bool post = false, close = false, broadcast = false, list = false;
  // A name without dashes makes this a positional argument. It is not marked as required because
  // --find, --title, --broadcast and --list all do without it; the check for a missing target
  // comes further down.
  auto* handleOpt = app.add_option("HANDLE", t.handle, "the window's handle, 1 to 4294967294");
  handleOpt->type_name("");
  auto* msgOpt = app.add_option("--msg", t.msg, "message number (default 0x0800)");
  auto* nameOpt = app.add_option("--registered", t.messageName,
                                 "the message registered under NAME (the number every program of yours gets for it)");
  nameOpt->type_name("NAME");
  auto* wOpt = app.add_option("--wparam", t.wParam, "WParam (default 1)");
  auto* lOpt = app.add_option("--lparam", t.lParam, "LParam (default 0)");
  auto* postOpt = app.add_flag("--post", post, "post instead of send (no result, no waiting for the window)");
  auto* countOpt = app.add_option("--count", t.count, "N messages over one connection; prints the rate");
  auto* closeOpt = app.add_flag("--close", close, "send WM_CLOSE (0x0010, WParam 0) instead of --msg");
  auto* broadcastOpt = app.add_flag("--broadcast", broadcast, "to every live window of yours, not HANDLE");
  app.add_flag("--list", list, "list the live windows: HANDLE PID PROGRAM CLASS TITLE");
  auto* findOpt = app.add_option("--find", t.findClass, "the window with this class name, not HANDLE");
  findOpt->type_name("CLASS");
  auto* titleOpt = app.add_option("--title", t.findTitle, "the window with this title, not HANDLE");
  titleOpt->type_name("TITLE");
  cli::AddVersionFlag(app);
  auto* timeoutOpt = app.add_option("--timeout", t.timeout, "give up on a window after MS ms (default: never; a post: 5000)");
  timeoutOpt->type_name("MS");
  countOpt->type_name("N");
  for (auto* o : {msgOpt, wOpt, lOpt}) o->type_name("N");
  // Data messages.
  auto* dataOpt = app.add_option("--data", t.dataPath, "send FILE's bytes as a data message (- reads standard input)");
  dataOpt->type_name("FILE");
  auto* tagOpt = app.add_option("--tag", t.tag, "the data message's tag (default 0)");
  tagOpt->type_name("N");

  // The texts, flags and count() values mean something only after this call. An ending here stops
  // the run before the checks below.
  if (auto ending = cli::Parse(app, argc, argv)) return *ending;
  // Tested ahead of the --tag rule, so that "--list --tag 5" is told about --list instead of being
  // advised to add --data.
  if (list && dataOpt->count() + tagOpt->count() > 0) return Refuse("--list takes no HANDLE and no other option");
  if (tagOpt->count() > 0 && dataOpt->count() == 0) return Refuse("--tag goes with --data");
  if (dataOpt->count() > 0) {
    // HANDLE, --find, --title, --wparam, --timeout and --tag are left out of this list because a
    // data message can use them.
    for (const CLI::Option* o : {msgOpt, nameOpt, lOpt, postOpt, countOpt, closeOpt, broadcastOpt}) {
      if (o->count() > 0) {
        return Refuse("--data sends one data message to HANDLE: it cannot be combined with " + o->get_name() +
                      (o == postOpt ? " (a data message is only ever sent)" : ""));
      }
    }
    if (t.dataPath.empty()) return Refuse("--data: give a FILE, or - for standard input");
  }

  // count() tells whether an option was written at all, which an empty text cannot: --title ""
  // still counts as choosing by name.
  const bool hasHandle = handleOpt->count() > 0;
  const bool byName = findOpt->count() > 0 || titleOpt->count() > 0;
  if (list) {
    for (const CLI::Option* o : {handleOpt, msgOpt, nameOpt, wOpt, lOpt, postOpt, countOpt, closeOpt,
                                 broadcastOpt, timeoutOpt, findOpt, titleOpt}) {
      if (o->count() > 0) return Refuse("--list takes no HANDLE and no other option");
    }
    // The list needs no target and no values, so it returns with default options before the target
    // checks, which would otherwise ask for a HANDLE.
    CommandLine c;
    c.run = true;
    c.options.action = Action::List;
    return c;
  }
  if (broadcast && hasHandle) return Refuse("--broadcast goes to every window: give no HANDLE");
  if (broadcast && byName) return Refuse("--broadcast goes to every window: give no --find or --title");
  if (hasHandle && byName) return Refuse("give either HANDLE or --find / --title, not both");
  // Both texts are passed even when an option is absent; an absent one is empty and so passes the
  // length check.
  if (const auto problem = cli::WindowNameProblem({t.findClass, t.findTitle})) return Refuse(*problem);
  if (broadcast && countOpt->count() > 0) return Refuse("--count cannot be combined with --broadcast");
  if (broadcast && close) return Refuse("--close needs a HANDLE; it cannot be combined with --broadcast");
  if (close && msgOpt->count() > 0) return Refuse("--close sends WM_CLOSE: give either --close or --msg");
  if (nameOpt->count() > 0 && (msgOpt->count() > 0 || close)) {
    return Refuse("--registered names the message: give only one of --registered, --msg and --close");
  }
  if (close && countOpt->count() > 0) return Refuse("--close cannot be combined with --count");
  // By now at most one kind of target is present; this refuses the case of none.
  if (!broadcast && !hasHandle && !byName) {
    return Refuse("HANDLE is missing (or use --find, --title, --broadcast or --list)");
  }

  CommandLine c;
  Options& o = c.options;
  o.post = post;
  std::string why;
  if (hasHandle) {
    const auto h = cli::ParseWindowHandle(t.handle, "--broadcast", &why);
    if (!h) return Refuse(why);
    o.hwnd = *h;
  }
  // Set only when the option was given: nullopt matches any window, so copying an unused empty
  // text would change the search.
  if (findOpt->count() > 0) o.findClass = t.findClass;
  if (titleOpt->count() > 0) o.findTitle = t.findTitle;
  // Has to come before --wparam is read below, or the 0 would overwrite the user's value.
  if (close) {
    o.msg = KETRA_WM_CLOSE;
    o.wParam = 0;  // WM_CLOSE carries nothing; --wparam may still say otherwise
  }
  if (msgOpt->count() > 0) {
    const auto v = cli::ParseUnsigned(t.msg, 0, std::numeric_limits<std::uint32_t>::max(), &why);
    if (!v) return Refuse("--msg: " + why);
    o.msg = static_cast<std::uint32_t>(*v);
  }
  if (nameOpt->count() > 0) {
    if (t.messageName.empty() || t.messageName.size() > KETRA_REGISTERED_MESSAGE_NAME_MAX) {
      return Refuse("--registered: a name has 1 to " + std::to_string(KETRA_REGISTERED_MESSAGE_NAME_MAX) + " bytes");
    }
    // Only the name is kept; msg holds its default until Run puts the registered number there.
    o.messageName = t.messageName;
  }
  if (wOpt->count() > 0) {
    const auto v = cli::ParseParameter(t.wParam, &why);
    if (!v) return Refuse("--wparam: " + why);
    o.wParam = *v;
  }
  if (lOpt->count() > 0) {
    const auto v = cli::ParseParameter(t.lParam, &why);
    if (!v) return Refuse("--lparam: " + why);
    // The parser returns the 64-bit pattern, and the cast gives it back its sign: -1 arrives as
    // 0xFFFFFFFFFFFFFFFF and is stored as -1.
    o.lParam = static_cast<std::int64_t>(*v);
  }
  if (countOpt->count() > 0) {
    // Zero is let through the range check so that the next test can refuse it in plainer words.
    const auto v = cli::ParseUnsigned(t.count, 0, std::numeric_limits<std::uint64_t>::max(), &why);
    if (!v) return Refuse("--count: " + why);
    if (*v == 0) return Refuse("--count must be at least 1");
    o.count = *v;
  }
  if (timeoutOpt->count() > 0) {
    // The top value is excluded because KETRA_INFINITE stands for no --timeout at all. The refusal
    // states the whole range itself and does not use the parser's words.
    const auto v = cli::ParseUnsigned(t.timeout, 1, KETRA_INFINITE - 1, &why);
    if (!v) return Refuse("--timeout must be from 1 to 4294967294 ms, not " + t.timeout);
    o.timeoutMs = static_cast<std::uint32_t>(*v);
  }
  if (dataOpt->count() > 0) {
    o.data = true;
    o.dataPath = t.dataPath;
    // Without this the general default of 1 would be sent as WParam; an explicit --wparam is kept.
    if (wOpt->count() == 0) o.wParam = 0;  // the sender's window: none
    if (tagOpt->count() > 0) {
      const auto v = cli::ParseUnsigned(t.tag, 0, std::numeric_limits<std::uint64_t>::max(), &why);
      if (!v) return Refuse("--tag: " + why);
      o.tag = *v;
    }
  }
  // The order of these tests decides nothing, since --broadcast with --count was refused above.
  // Presence of --count matters, not its value: "--count 1" still runs as a series and prints a
  // rate. A data message ends up as One, because --data excludes both other options.
  o.action = broadcast ? Action::Broadcast : countOpt->count() > 0 ? Action::Count : Action::One;
  // Apart from the --list branch, run is set only here, after the last check, so a refused command
  // line cannot reach Run with half-filled options.
  c.run = true;
  return c;
}

}  // namespace ketra::client

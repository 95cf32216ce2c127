// The command lines of the real ketra-server and ketra-send processes: what each says and with
// which exit code. Every run here has no display at all (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM unset), as on a server or in CI without Xvfb.
#include <signal.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

constexpr std::chrono::seconds kBound{30};
const std::string kNoDisplay =
    "ketra-server: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
    "run 'ketra-server --headless' to work without one\n";

// `program` with `args`, started through env(1) so that the display variables are truly unset.
std::vector<std::string> WithoutDisplay(const std::string& program,
                                        const std::vector<std::string>& args) {
  std::vector<std::string> line{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                program};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

struct Case {
  const char* program;
  std::vector<std::string> args;
  int exitCode;
  std::string out;               // all of standard output
  std::optional<std::string> err;  // all of standard error; nullopt: check errHas instead
  std::string errHas = "";
};

TEST(CommandLine, EachProgramAnswersWithItsExitCodeAndWords) {
  PrivateRuntimeDir dir;
  const Case cases[] = {
      {KETRA_SERVER, {"--version"}, 0, "ketra-server " KETRA_VERSION "\n", ""},
      {KETRA_SEND, {"--version"}, 0, "ketra-send " KETRA_VERSION "\n", ""},
      {KETRA_SERVER, {"--bogus"}, 2, "", std::nullopt, "--bogus"},
      {KETRA_SERVER, {"--headless", "--bogus"}, 2, "", std::nullopt, "--bogus"},
      {KETRA_SERVER, {"-x"}, 2, "", std::nullopt, "-x"},
      {KETRA_SERVER, {"stray"}, 2, "", std::nullopt, "stray"},
      // A Qt option's value is Qt's, not a stray argument of ours; an unknown option is refused
      // wherever it stands.
      {KETRA_SERVER, {"-style", "fusion", "--bogus"}, 2, "", std::nullopt, "--bogus"},
      {KETRA_SEND, {"--bogus"}, 2, "", std::nullopt, "--bogus"},
      {KETRA_SERVER, {}, 1, "", kNoDisplay},
      // -platform decides over QT_QPA_PLATFORM, which --headless sets: X11 needs a display.
      {KETRA_SERVER, {"-platform", "xcb", "--headless"}, 1, "", kNoDisplay},
  };
  for (const Case& c : cases) {
    std::string shown = c.program;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    const Finished run = RunToEnd("/usr/bin/env", WithoutDisplay(c.program, c.args),
                                  dir.environment(), In(kBound));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.err) {
      EXPECT_EQ(run.err, *c.err);
    } else {
      EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    }
  }
}

// Qt's own options, in either spelling, pass to Qt and do not disturb ours: each of these
// starts headless (its first line is the handle) and ends cleanly on SIGTERM.
TEST(CommandLine, QtOptionsStillStartTheServer) {
  PrivateRuntimeDir dir;
  const std::vector<std::string> lines[] = {
      {"-platform", "offscreen", "--headless"},
      {"--platform", "offscreen", "--headless"},
      {"--headless", "-style", "fusion", "-reverse"},
      {"-style=fusion", "-qwindowgeometry", "200x100+0+0", "-geometry", "200x100", "--headless"},
  };
  for (const std::vector<std::string>& args : lines) {
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    SCOPED_TRACE(shown);
    ChildProcess server("/usr/bin/env", WithoutDisplay(KETRA_SERVER, args), dir.environment());
    const std::optional<std::string> first = server.ReadLine(In(kBound));
    ASSERT_TRUE(first) << server.err();
    EXPECT_EQ(first->rfind("handle ", 0), 0u) << *first;
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitForExit(In(kBound)), 0) << server.err();
  }
}

}  // namespace
}  // namespace ketra::test

// ketra-send and ketra-monitor read a window's handle the same way and end with the same code for
// the same outcome: one table of exit codes, in which a number never means two things. Both
// programs run for real in a private runtime folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

constexpr std::chrono::seconds kBound{30};

TEST(SharedExitCodes, BothProgramsEndTheSameWayForTheSameHandle) {
  PrivateRuntimeDir dir;
  const struct {
    const char* handle;
    int exitCode;
    const char* says;
  } cases[] = {
      {"4294967295", 2, "HANDLE: 4294967295 stands for a thread's own messages, never for a window"},
      {"65535", 2, "HANDLE: 65535 is the broadcast handle, not a window's handle"},
      {"0", 2, "HANDLE: \"0\" is not a window's handle (a number from 1 to 4294967294)"},
      {"4294967294", 3, "no window has handle 4294967294"},
  };
  for (const auto& c : cases) {
    for (const char* program : {KETRA_SEND_PATH, KETRA_MONITOR_PATH}) {
      SCOPED_TRACE(std::string(program) + " " + c.handle);
      const Finished run = RunToEnd(program, {c.handle}, dir.environment(), In(kBound));
      EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

}  // namespace
}  // namespace ketra::test

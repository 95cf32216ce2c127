// The real ketra-server when an eventfd it needs to start cannot be made (out of descriptors or
// kernel memory): it refuses in words with exit code 1, headless or with its window, and never
// aborts.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

constexpr std::chrono::seconds kBound{60};

struct StartupCase {
  std::vector<std::string> args;
  int failingEventfd;  // the call that fails: Qt's own main loop makes the first
  int error;
};

void PrintTo(const StartupCase& c, std::ostream* os) {
  *os << (c.args.front() == "--headless" ? "headless" : "window") << ", eventfd " << c.failingEventfd
      << " fails with " << std::strerror(c.error);
}

class EventfdFailure : public testing::TestWithParam<StartupCase> {};

TEST_P(EventfdFailure, TheServerRefusesToStartInWords) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime must come first in the process: nothing is preloaded before it";
#endif
  const StartupCase c = GetParam();
  PrivateRuntimeDir dir;
  Environment environment = dir.environment();
  environment["LD_PRELOAD"] = KETRA_EVENTFD_FAILURE;
  environment["KETRA_TEST_EVENTFD_FAILURE"] = std::to_string(c.failingEventfd) + " " + std::to_string(c.error);
  const Finished run = RunToEnd(KETRA_SERVER, c.args, environment, In(kBound));
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("ketra-server: cannot start: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(std::strerror(c.error)), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Startup, EventfdFailure,
    testing::Values(StartupCase{{"--headless"}, 2, EMFILE}, StartupCase{{"--headless"}, 2, ENOMEM},
                    StartupCase{{"-platform", "offscreen"}, 2, EMFILE},
                    StartupCase{{"-platform", "offscreen"}, 2, ENOMEM}));

}  // namespace
}  // namespace ketra::test

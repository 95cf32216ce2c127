// The real `ketra-server --headless` found by its worker's class name: ketra-send --find reaches
// its message thread without being told the handle, and a search that matches nothing says so.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "headless_server.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr std::chrono::seconds kBound{60};

TEST(ServerWindowClass, KetraSendFindsTheWorkerByItsClassAndNothingElse) {
  PrivateRuntimeDir dir;
  HeadlessServer server(dir);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // stdout, or a piece of stderr for a failure
  } const cases[] = {
      {{"--find", "KetraMsgServerWorker", "--wparam", "1"}, 0, "result 0\n"},
      {{"--find", "ketramsgserverworker", "--wparam", "1"}, 0, "result 0\n"},
      {{"--find", "KetraMsgServerWorker", "--title", "", "--wparam", "1"}, 0, "result 0\n"},
      {{"--find", "KetraMsgServerWorker", "--title", "Elsewhere"}, 3,
       "no window of class \"KetraMsgServerWorker\" titled \"Elsewhere\" in the runtime folder " + dir.path()},
      {{"--find", "KetraMsgServer"}, 3, "no window of class \"KetraMsgServer\""},
      {{"--title", "Elsewhere", "--post"}, 3, "no window titled \"Elsewhere\""},
  };
  int delivered = 0;
  for (const Case& c : cases) {
    const Finished run = KetraSend(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << ": " << run.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(run.out, c.out);
      ++delivered;
    } else {
      EXPECT_NE(run.err.find(c.out), std::string::npos) << run.err;
    }
  }
  EXPECT_TRUE(server.WaitForCount(1, delivered, In(kBound))) << "each message found its way to channel 1";
}

}  // namespace
}  // namespace ketra::test

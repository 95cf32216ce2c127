// The real ketra-server as a process: headless mode as scripts use it, the signals that end it,
// and the program's end with workers still running. Clients are real ketra-send processes, and
// the Python client of docs/protocol.md run with python3.
// Each test has a runtime folder of its own, so it sees no other test's windows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/private_runtime_dir.h"

namespace ketra::test {
namespace {

constexpr std::chrono::seconds kBound{30};
constexpr int kExitNoWindow = 3;

// "handle N" -> N, or nullopt.
std::optional<std::string> HandleFrom(const std::optional<std::string>& line) {
  if (!line || line->rfind("handle ", 0) != 0) return std::nullopt;
  return line->substr(7);
}

// Not ended, not even as a zombie waiting to be reaped.
bool StillRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto afterName = line.rfind(") ");
  return afterName != std::string::npos && line.size() > afterName + 2 && line[afterName + 2] != 'Z';
}

class ServerProcess : public ::testing::Test {
 protected:
  Finished Send(const std::vector<std::string>& args) {
    return RunToEnd(KETRA_SEND, args, dir_.environment(), In(kBound));
  }
  // The handles ketra-send --list sees, one per line.
  std::string ListedWindows() { return Send({"--list"}).out; }

  PrivateRuntimeDir dir_;
};

TEST_F(ServerProcess, HelpDocumentsTheOptions) {
  const Finished help = RunToEnd(KETRA_SERVER, {"--help"}, dir_.environment(), In(kBound));
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("handle N"), std::string::npos) << help.out;
}

TEST_F(ServerProcess, HeadlessWritesTheHandleAndEveryCountChange) {
  ChildProcess server(KETRA_SERVER, {"--headless"}, dir_.environment());
  const std::optional<std::string> handle = HandleFrom(server.ReadLine(In(kBound)));
  ASSERT_TRUE(handle) << server.err();
  EXPECT_NE(ListedWindows().find(*handle + " "), std::string::npos);

  struct Step {
    std::vector<std::string> args;  // after the handle
    const char* line;               // what the server then writes
  };
  const Step steps[] = {
      {{"--wparam", "1"}, "channel1 1"},
      {{"--wparam", "2"}, "channel2 1"},
      {{"--wparam", "1", "--post"}, "channel1 2"},
      {{"--wparam", "1", "--count", "3"}, "channel1 5"},
  };
  for (const Step& step : steps) {
    std::vector<std::string> args{*handle};
    args.insert(args.end(), step.args.begin(), step.args.end());
    EXPECT_EQ(Send(args).exitCode, 0);
    EXPECT_TRUE(server.ReadUntil(step.line, In(kBound))) << step.line;
  }
  // Nothing for messages that change no count: the next line is the next real change.
  EXPECT_EQ(Send({*handle, "--wparam", "7"}).exitCode, 0);
  EXPECT_EQ(Send({*handle, "--msg", "1025"}).exitCode, 0);
  EXPECT_EQ(Send({*handle, "--wparam", "2"}).exitCode, 0);
  EXPECT_EQ(server.ReadLine(In(kBound)), "channel2 2");
}

// Every line is flushed when written, and each change has its own line: concurrent clients
// give exactly one line per counted message, ending at the exact totals.
TEST_F(ServerProcess, HeadlessCountsConcurrentClientsExactly) {
  ChildProcess server(KETRA_SERVER, {"--headless"}, dir_.environment());
  const std::optional<std::string> handle = HandleFrom(server.ReadLine(In(kBound)));
  ASSERT_TRUE(handle) << server.err();
  constexpr int kPerClient = 300;
  std::vector<std::unique_ptr<ChildProcess>> clients;
  for (const char* channel : {"1", "2"}) {
    for (const bool post : {false, true}) {
      std::vector<std::string> args{*handle, "--wparam", channel, "--count",
                                    std::to_string(kPerClient)};
      if (post) args.push_back("--post");
      clients.push_back(std::make_unique<ChildProcess>(KETRA_SEND, args, dir_.environment()));
    }
  }
  for (auto& client : clients) {
    ASSERT_TRUE(client->ReadToEnd(In(kBound)));
    EXPECT_EQ(client->WaitForExit(In(kBound)), 0) << client->out() << client->err();
  }
  int lines1 = 0;
  int lines2 = 0;
  int last1 = 0;
  int last2 = 0;
  while (lines1 + lines2 < 4 * kPerClient) {
    const std::optional<std::string> line = server.ReadLine(In(kBound));
    ASSERT_TRUE(line) << "after " << lines1 << " + " << lines2 << " lines";
    if (line->rfind("channel1 ", 0) == 0) {
      ++lines1;
      last1 = std::stoi(line->substr(9));
      EXPECT_EQ(last1, lines1);
    } else if (line->rfind("channel2 ", 0) == 0) {
      ++lines2;
      last2 = std::stoi(line->substr(9));
      EXPECT_EQ(last2, lines2);
    } else {
      ADD_FAILURE() << "unexpected line: " << *line;
    }
  }
  EXPECT_EQ(last1, 2 * kPerClient);
  EXPECT_EQ(last2, 2 * kPerClient);
}

// However the worker ends (WM_CLOSE by its number or with the high bits the dispatch ignores, or
// a posted WM_QUIT), headless mode says "closed" once, after the last count, and only when the
// handle answers no more; the process goes on until a signal ends it.
TEST_F(ServerProcess, HeadlessSaysClosedOnceTheWorkerHasEnded) {
  const std::vector<std::vector<std::string>> endings = {
      {"--close"},
      {"--msg", "0x10010", "--wparam", "0"},
      {"--msg", "18", "--post"},  // WM_QUIT
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.front() + " " + ending.back());
    ChildProcess server(KETRA_SERVER, {"--headless"}, dir_.environment());
    const std::optional<std::string> handle = HandleFrom(server.ReadLine(In(kBound)));
    ASSERT_TRUE(handle) << server.err();
    ASSERT_EQ(Send({*handle, "--wparam", "1", "--post"}).exitCode, 0);
    std::vector<std::string> args{*handle};
    args.insert(args.end(), ending.begin(), ending.end());
    EXPECT_EQ(Send(args).exitCode, 0);

    EXPECT_EQ(server.ReadLine(In(kBound)), "channel1 1");
    EXPECT_EQ(server.ReadLine(In(kBound)), "closed") << server.err();
    EXPECT_EQ(Send({*handle, "--msg", "1025"}).exitCode, kExitNoWindow);
    EXPECT_EQ(ListedWindows(), "");
    EXPECT_TRUE(StillRunning(server.pid())) << "the process outlives its worker";

    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    ASSERT_TRUE(server.ReadToEnd(In(kBound)));
    EXPECT_EQ(server.out(), "") << "nothing after the one closed line";
    EXPECT_EQ(server.WaitForExit(In(kBound)), 0) << server.err();
  }
}

// The Python client printed in docs/protocol.md, taken from the page as it stands and run with
// python3 against the real server: it gets the procedure's result, the server counts the
// message, and it refuses a runtime folder that is a symbolic link and a handle with no window.
TEST_F(ServerProcess, ThePythonClientOfTheProtocolPageWorks) {
  if (RunToEnd("/usr/bin/env", {"python3", "--version"}, {}, In(kBound)).exitCode != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  std::ifstream page(KETRA_PROTOCOL_PAGE);
  std::string script;
  bool inside = false;
  for (std::string line; std::getline(page, line);) {
    if (!inside) {
      inside = line == "```python";
    } else if (line == "```") {
      break;
    } else {
      script += line + "\n";
    }
  }
  ASSERT_NE(script.find("def send_message"), std::string::npos) << "no Python client in the page";
  const std::string scriptPath = dir_.path() + "/client.py";  // not a handle: no lister looks at it
  std::ofstream(scriptPath) << script;

  ChildProcess server(KETRA_SERVER, {"--headless"}, dir_.environment());
  const std::optional<std::string> handle = HandleFrom(server.ReadLine(In(kBound)));
  ASSERT_TRUE(handle) << server.err();
  const Finished sent = RunToEnd("/usr/bin/env", {"python3", scriptPath, *handle}, dir_.environment(), In(kBound));
  EXPECT_EQ(sent.exitCode, 0) << sent.err;
  EXPECT_EQ(sent.out, "result 0\n");
  EXPECT_EQ(server.ReadLine(In(kBound)), "channel1 1");

  const Finished noWindow = RunToEnd("/usr/bin/env", {"python3", scriptPath, "12345"}, dir_.environment(), In(kBound));
  EXPECT_NE(noWindow.exitCode, 0);
  EXPECT_NE(noWindow.err.find("LookupError: no window has handle 12345"), std::string::npos) << noWindow.err;

  const std::string link = dir_.path() + "-link";
  ASSERT_EQ(::symlink(dir_.path().c_str(), link.c_str()), 0);
  const Finished throughLink =
      RunToEnd("/usr/bin/env", {"python3", scriptPath, *handle}, {{"KETRA_RUNTIME_DIR", link}}, In(kBound));
  ::unlink(link.c_str());
  EXPECT_NE(throughLink.exitCode, 0);
  EXPECT_NE(throughLink.err.find("is not a directory"), std::string::npos) << throughLink.err;
}

// A window the runtime cannot make (here: the folder's path is too long for a socket's name)
// ends headless mode with exit code 1 and the worker's own words, and no handle line.
TEST_F(ServerProcess, HeadlessSaysWhyTheWindowCouldNotBeMade) {
  const std::string tooLong = dir_.path() + "/" + std::string(120, 'x');
  const Finished server = RunToEnd(KETRA_SERVER, {"--headless"},
                                   {{"KETRA_RUNTIME_DIR", tooLong}}, In(kBound));
  EXPECT_EQ(server.exitCode, 1) << server.err;
  EXPECT_EQ(server.out, "");
  EXPECT_NE(server.err.find("Cannot create a hidden window: "), std::string::npos) << server.err;
  EXPECT_EQ(server.err.find("No message window"), std::string::npos) << server.err;
}

// SIGINT and SIGTERM end headless mode cleanly: exit code 0, the handle withdrawn, even while
// a client keeps the worker busy.
TEST_F(ServerProcess, SignalsEndHeadlessModeCleanly) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ChildProcess server(KETRA_SERVER, {"--headless"}, dir_.environment());
    const std::optional<std::string> handle = HandleFrom(server.ReadLine(In(kBound)));
    ASSERT_TRUE(handle) << server.err();
    ChildProcess busy(KETRA_SEND, {*handle, "--wparam", "1", "--count", "100000000"},
                      dir_.environment());
    ASSERT_TRUE(server.ReadUntil("channel1 10", In(kBound)));

    ASSERT_EQ(::kill(server.pid(), signal), 0);
    EXPECT_EQ(server.WaitForExit(In(kBound)), 0) << server.err();
    EXPECT_EQ(Send({*handle, "--msg", "1025"}).exitCode, kExitNoWindow);
    EXPECT_EQ(ListedWindows(), "");
    // The busy client is told, not left hanging.
    ASSERT_TRUE(busy.ReadToEnd(In(kBound)));
    const std::optional<int> busyExit = busy.WaitForExit(In(kBound));
    ASSERT_TRUE(busyExit);
    EXPECT_NE(*busyExit, 0);
  }
}

// Closing the window while workers run ends the program at once with exit code 0 and leaves
// no handle behind; a client in the middle of a series is told, not left hanging.
TEST_F(ServerProcess, ClosingTheWindowWithWorkersRunningEndsTheProgram) {
  ChildProcess server(KETRA_CLOSE_CHILD, {}, dir_.environment());
  std::vector<std::string> handles;
  for (int i = 0; i < 2; ++i) {
    const std::optional<std::string> handle = HandleFrom(server.ReadLine(In(kBound)));
    ASSERT_TRUE(handle) << server.err();
    handles.push_back(*handle);
  }
  ChildProcess busy(KETRA_SEND, {handles[0], "--wparam", "1", "--count", "100000000"},
                    dir_.environment());
  for (const std::string& handle : handles) {
    EXPECT_EQ(Send({handle, "--msg", "1025"}).exitCode, 0);
  }
  server.CloseStdin();  // the child closes its window now
  EXPECT_EQ(server.WaitForExit(In(kBound)), 0) << server.err();
  for (const std::string& handle : handles) {
    EXPECT_EQ(Send({handle, "--msg", "1025"}).exitCode, kExitNoWindow);
  }
  EXPECT_EQ(ListedWindows(), "");
  ASSERT_TRUE(busy.ReadToEnd(In(kBound)));
  EXPECT_NE(busy.WaitForExit(In(kBound)), 0);
}

}  // namespace
}  // namespace ketra::test

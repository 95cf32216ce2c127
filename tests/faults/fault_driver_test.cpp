// The fault driver: each scenario runs once to count its system calls (and, for the SDK
// scenarios, its allocations), then again with call 1, 2, ... N of each kind failing, one at a
// time, with each error that call can really give (a deterministic sample where N is large).
// Every run must end in success or a documented error; a crash, a hang (each run has its own
// deadline), a descriptor or thread left behind, or a message acknowledged but lost or
// delivered twice is "broken". The runs are real processes (ketra-server, ketra-send,
// ketra-monitor, ketra-fault-scenario) in a private runtime folder, armed through KETRA_FAULT.
// At the end the driver prints a table of what it tried and what came out.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_plan.h"
#include "faults/known_faults.h"
#include "reliability/headless_server.h"
#include "support/child_process.h"
#include "support/private_runtime_dir.h"
#include "sys/fault_site.h"

namespace ketra::test::faults {
namespace {

using sys::fault::kSiteCount;
using sys::fault::NameOf;
using sys::fault::Site;

constexpr std::chrono::seconds kRunBound{30};

// How one run ended. kind: "ok", "error" (a documented error) or "broken".
struct Verdict {
  std::string kind = "ok";
  std::string detail;
  long long descriptors = 0;  // more than before the run (SDK scenarios)
  long long threads = 0;
  std::uint64_t allocations = 0;
  bool allocationFailed = false;

  static Verdict Broken(std::string why) { return Of("broken", std::move(why)); }
  static Verdict Error(std::string why) { return Of("error", std::move(why)); }
  static Verdict Of(std::string kind, std::string why) {
    Verdict v;
    v.kind = std::move(kind);
    v.detail = std::move(why);
    return v;
  }
};

// The file a child's seam keeps its counts in (sys/fault_injection.cpp's layout: a count per
// site, the total, whether the armed call came).
class CountsFile {
 public:
  CountsFile() {
    char name[] = "/tmp/ketra-fault-counts-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    path_ = name;
  }
  ~CountsFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  void Clear() const { std::ofstream(path_, std::ios::trunc); }

  std::vector<std::uint64_t> Read() const {
    std::vector<std::uint64_t> words(kSiteCount + 2, 0);
    std::ifstream in(path_, std::ios::binary);
    in.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size() * sizeof words[0]));
    return words;
  }
  bool Injected() const { return Read()[kSiteCount + 1] != 0; }

 private:
  std::string path_;
};

std::string Describe(const Finished& run) {
  std::ostringstream s;
  if (run.exitCode >= 128) {
    s << "killed by signal " << run.exitCode - 128;
  } else if (run.exitCode < 0) {
    s << "did not end within " << kRunBound.count() << " s";
  } else {
    s << "exit " << run.exitCode;
  }
  if (!run.err.empty()) s << ": " << run.err.substr(0, run.err.find('\n'));
  return s.str();
}

// Runs a program to its end or its deadline, without failing the test for it (the verdict does).
Finished Run(const std::string& program, const std::vector<std::string>& args, const Environment& environment) {
  ChildProcess child(program, args, environment);
  child.CloseStdin();
  Finished run;
  const bool ended = child.ReadToEnd(In(kRunBound));
  const auto code = ended ? child.WaitForExit(In(kRunBound)) : std::nullopt;
  run.exitCode = code.value_or(-1);
  run.out = child.out();
  run.err = child.err();
  return run;
}

Environment With(Environment base, const Environment& more) {
  for (const auto& [k, v] : more) base[k] = v;
  return base;
}

// A program's failure must be one of its documented exit codes with a line of words on stderr
// (starting with `prefix`, if given).
Verdict ProgramFailure(const Finished& run, const std::string& prefix, std::initializer_list<int> documented) {
  if (run.exitCode >= 128 || run.exitCode < 0) return Verdict::Broken(Describe(run));
  if (std::find(documented.begin(), documented.end(), run.exitCode) == documented.end()) {
    return Verdict::Broken("undocumented " + Describe(run));
  }
  if (run.err.rfind(prefix, 0) != 0 && run.err.find("\n" + prefix) == std::string::npos) {
    return Verdict::Broken(Describe(run) + " without a line of words");
  }
  return Verdict::Error(Describe(run));
}

// The window is this user's own: "access denied" is never the right words for a failure on it.
Verdict NotDenied(Verdict v) {
  if (v.kind == "error" && v.detail.find("access denied") != std::string::npos) {
    return Verdict::Broken("a window of this user reported as access denied: " + v.detail);
  }
  return v;
}

// --- the scenarios ------------------------------------------------------------------------------

// One run of ketra-fault-scenario: it judges its own messages; its output says the rest.
Verdict SdkScenario(const PrivateRuntimeDir& dir, const std::string& name, const Environment& faults) {
  const Finished run = Run(KETRA_FAULT_SCENARIO, {name}, With(dir.environment(), faults));
  if (run.exitCode != 0) return Verdict::Broken(Describe(run));
  Verdict v;
  std::istringstream lines(run.out);
  for (std::string word; lines >> word;) {
    if (word == "outcome") {
      lines >> word;
      if (word == "error") {
        std::string rest;
        std::getline(lines, rest);
        v = Verdict::Error("error" + rest);
      }
    } else if (word == "allocations") {
      lines >> v.allocations;
    } else if (word == "allocation-failed") {
      int failed = 0;
      lines >> failed;
      v.allocationFailed = failed != 0;
    } else if (word == "descriptors") {
      lines >> v.descriptors;
    } else if (word == "threads") {
      lines >> v.threads;
    }
  }
  return v;
}

// A headless server the ketra-send and ketra-monitor scenarios talk to (never armed itself), with
// the counts it has reported so far; a posted barrier on channel 2 makes every earlier message
// counted before the counts are read.
class Target {
 public:
  explicit Target(const PrivateRuntimeDir& dir) : dir_(dir), server_(dir) {}
  const std::string& handle() const { return server_.handle(); }
  const PrivateRuntimeDir& dir() const { return dir_; }

  // Channel 1's count once every message sent or posted before has been counted.
  std::optional<std::int64_t> Settled() {
    const Finished barrier = KetraSend(dir_, {handle(), "--wparam", "2", "--post"});
    if (barrier.exitCode != 0) return std::nullopt;
    if (!server_.WaitForCount(2, ++barriers_, In(kRunBound))) return std::nullopt;
    return server_.count(1);
  }

 private:
  const PrivateRuntimeDir& dir_;
  HeadlessServer server_;
  std::int64_t barriers_ = 0;
};

// ketra-send sends or posts one message on channel 1 to the live target: acknowledged means
// counted exactly once; a failure means counted at most once, and never "no window" for a
// window that is alive.
Verdict SendOne(Target& target, bool post, const Environment& faults) {
  const auto before = target.Settled();
  if (!before) return Verdict::Broken("the target server stopped answering");
  std::vector<std::string> args{target.handle(), "--wparam", "1", "--timeout", "20000"};
  if (post) args.push_back("--post");
  const Finished run = Run(KETRA_SEND, args, With(target.dir().environment(), faults));
  const auto after = target.Settled();
  if (!after) return Verdict::Broken("the target server stopped answering after " + Describe(run));
  const std::int64_t counted = *after - *before;
  if (run.exitCode == 0) {
    if (!post && run.out != "result 0\n") return Verdict::Broken("answered \"" + run.out + "\"");
    if (counted != 1) return Verdict::Broken("acknowledged and counted " + std::to_string(counted) + " times");
    return {};
  }
  if (counted > 1) return Verdict::Broken("refused and counted " + std::to_string(counted) + " times");
  if (run.exitCode == 3) return Verdict::Broken("a live window reported gone: " + Describe(run));
  return NotDenied(ProgramFailure(run, "ketra-send: ", {5, 6}));
}

Verdict ListOne(Target& target, const Environment& faults) {
  const Finished run = Run(KETRA_SEND, {"--list"}, With(target.dir().environment(), faults));
  if (run.exitCode != 0) return ProgramFailure(run, "ketra-send: ", {6});
  if (run.out.rfind(target.handle() + " ", 0) != 0 && run.out.find("\n" + target.handle() + " ") == std::string::npos) {
    return Verdict::Broken("the listing left out the live window: \"" + run.out + "\"");
  }
  return {};
}

Verdict BroadcastOne(Target& target, const Environment& faults) {
  const auto before = target.Settled();
  if (!before) return Verdict::Broken("the target server stopped answering");
  const Finished run = Run(KETRA_SEND, {"--broadcast", "--wparam", "1", "--timeout", "20000"},
                           With(target.dir().environment(), faults));
  const auto after = target.Settled();
  if (!after) return Verdict::Broken("the target server stopped answering after " + Describe(run));
  const std::int64_t counted = *after - *before;
  const bool answered = run.out.find(target.handle() + " result 0") != std::string::npos;
  if (answered && counted != 1) return Verdict::Broken("answered and counted " + std::to_string(counted) + " times");
  if (counted > 1) return Verdict::Broken("counted " + std::to_string(counted) + " times");
  if (run.exitCode == 0 && answered) return {};
  if (run.exitCode == 0) {
    if (run.out.find(target.handle() + " failed: ") == std::string::npos) {
      return Verdict::Broken("the broadcast left out the live window: \"" + run.out + "\"");
    }
    return NotDenied(Verdict::Error("the window's outcome: " + run.out.substr(0, run.out.find('\n'))));
  }
  if (run.exitCode == 3) return Verdict::Broken("no window found while one is alive: " + Describe(run));
  return NotDenied(ProgramFailure(run, "ketra-send: ", {6}));
}

// ketra-monitor watches the target until it shows one message; unarmed probes are sent until one
// shows (a probe sent before the monitor attached is never shown).
Verdict MonitorOne(Target& target, const Environment& faults) {
  ChildProcess monitor(KETRA_MONITOR, {target.handle(), "--count", "1"}, With(target.dir().environment(), faults));
  for (int probe = 0; probe < 40; ++probe) {
    if (KetraSend(target.dir(), {target.handle(), "--wparam", "3"}).exitCode != 0) {
      return Verdict::Broken("the target server stopped answering");
    }
    if (monitor.ReadLine(In(std::chrono::milliseconds(500)))) {
      monitor.ReadToEnd(In(kRunBound));
      const auto code = monitor.WaitForExit(In(kRunBound));
      if (code != 0) return Verdict::Broken("showed the message, then " + std::to_string(code.value_or(-1)));
      return {};
    }
    if (const auto code = monitor.WaitForExit(In(std::chrono::milliseconds(0)))) {
      monitor.ReadToEnd(In(kRunBound));
      const Finished run{*code, monitor.out(), monitor.err()};
      if (*code == 0 || *code == 3) return Verdict::Broken("a live window reported gone: " + Describe(run));
      return ProgramFailure(run, "ketra-monitor: ", {6, 7});
    }
  }
  return Verdict::Broken("ketra-monitor showed none of 40 messages to a live window and did not end");
}

// ketra-server --headless armed: it starts and serves two sends, then ends on SIGTERM, or it
// refuses to start in words. Either way it ends by itself with a documented code.
// (Its words at start do not all begin with "ketra-server: " yet; any line is taken. Qt's own
// folder gets a private place, so that its warning is not taken for ours.)
Verdict ServerOne(const PrivateRuntimeDir& dir, const PrivateRuntimeDir& qtDir, const Environment& faults) {
  Environment environment = With(dir.environment(), faults);
  environment["XDG_RUNTIME_DIR"] = qtDir.path();
  ChildProcess server(KETRA_SERVER, {"--headless"}, environment);
  const auto first = server.ReadLine(In(kRunBound));
  const auto finish = [&] {
    server.ReadToEnd(In(kRunBound));
    return Finished{server.WaitForExit(In(kRunBound)).value_or(-1), server.out(), server.err()};
  };
  if (!first || first->rfind("handle ", 0) != 0) {
    const Finished run = finish();
    if (run.exitCode == 0) return Verdict::Broken("ended at start without a handle and with exit 0");
    return ProgramFailure(run, "", {1});
  }
  const std::string handle = first->substr(7);
  int acknowledged = 0, failed = 0;
  for (int i = 0; i < 2; ++i) {
    const Finished send = KetraSend(dir, {handle, "--wparam", "1", "--timeout", "10000"});
    if (send.exitCode == 0) {
      ++acknowledged;
    } else if (send.exitCode >= 128 || send.exitCode < 0) {
      return Verdict::Broken("the unarmed ketra-send: " + Describe(send));
    } else {
      ++failed;
    }
  }
  ::kill(server.pid(), SIGTERM);
  const Finished run = finish();
  std::int64_t counted = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("channel1 ", 0) == 0) counted = std::stoll(line.substr(9));
  }
  if (counted < acknowledged || counted > acknowledged + failed) {
    return Verdict::Broken(std::to_string(acknowledged) + " sends acknowledged, " + std::to_string(counted) + " counted");
  }
  if (run.exitCode != 0) return ProgramFailure(run, "", {1});
  if (failed > 0) return Verdict::Error(std::to_string(failed) + " of 2 sends failed");
  return {};
}

// --- the driver ---------------------------------------------------------------------------------

struct Row {
  std::string scenario;
  std::uint64_t calls = 0;
  std::uint64_t allocations = 0;
  int tried = 0;
  std::map<std::string, int> outcomes;  // "ok", "error", "not reached", "known", "broken"
  std::vector<std::string> broken;      // one line each, for the report
  std::vector<std::string> known;
};

std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

struct Options {
  std::uint64_t pointsPerError = 3;  // failures tried per system call and error
  std::uint64_t allocationPoints = 0;
  std::size_t errorsPerSite = 6;
};

// The sample sizes grow with KETRA_FAULT_DEPTH (1: CI's sample; larger: more points).
std::uint64_t Depth() {
  const char* text = std::getenv("KETRA_FAULT_DEPTH");
  const std::uint64_t depth = text == nullptr ? 1 : std::strtoull(text, nullptr, 10);
  return depth == 0 ? 1 : depth;
}

void Drive(const std::string& scenario, const Options& options,
           const std::function<Verdict(const Environment&)>& run) {
  CountsFile counts;
  const Verdict clean = run({{"KETRA_FAULT", "count"}, {"KETRA_FAULT_COUNTS", counts.path()}, {"KETRA_FAULT_ALLOC", "count"}});
  ASSERT_EQ(clean.kind, "ok") << scenario << " without faults: " << clean.detail;
  const auto calls = counts.Read();
  Row row;
  row.scenario = scenario;
  std::cout << scenario << " without faults:";
  for (std::size_t i = 0; i < kSiteCount; ++i) {
    row.calls += calls[i];
    if (calls[i] > 0) std::cout << " " << NameOf(static_cast<Site>(i)) << " " << calls[i];
  }
  std::cout << ", allocations " << clean.allocations << "\n";
  row.allocations = options.allocationPoints > 0 ? clean.allocations : 0;

  const auto judge = [&](const std::string& site, const std::string& error, std::uint64_t n, Verdict v, bool injected) {
    ++row.tried;
    if (v.kind != "broken" && (v.descriptors > clean.descriptors || v.threads > clean.threads)) {
      v = Verdict::Broken(std::to_string(v.descriptors - clean.descriptors) + " descriptors and " +
                          std::to_string(v.threads - clean.threads) + " threads left behind");
    }
    std::string kind = v.kind;
    if (kind == "broken") {
      const std::string line = scenario + " " + site + " #" + std::to_string(n) + (error.empty() ? "" : " " + error) +
                               ": " + v.detail;
      if (const std::string known = KnownFault(scenario, site, error, v.detail); !known.empty()) {
        kind = "known";
        row.known.push_back(line + " [" + known + "]");
      } else {
        row.broken.push_back(line);
      }
    } else if (!injected) {
      kind = "not reached";
    }
    ++row.outcomes[kind];
  };

  const std::uint64_t depth = Depth();
  for (std::size_t i = 0; i < kSiteCount; ++i) {
    const auto site = static_cast<Site>(i);
    const auto& errors = ErrorsFor(site);
    for (std::size_t e = 0; e < errors.size() && e < options.errorsPerSite; ++e) {
      for (const std::uint64_t n : Sample(calls[i], options.pointsPerError * depth)) {
        counts.Clear();
        const std::string plan = std::string(NameOf(site)) + ":" + std::to_string(n) + ":" + errors[e];
        const Verdict v = run({{"KETRA_FAULT", plan}, {"KETRA_FAULT_COUNTS", counts.path()}});
        judge(std::string(NameOf(site)), errors[e], n, v, counts.Injected());
      }
    }
  }
  for (const std::uint64_t n : Sample(row.allocations, options.allocationPoints * depth)) {
    const Verdict v = run({{"KETRA_FAULT_ALLOC", std::to_string(n)}});
    judge("alloc", "", n, v, v.allocationFailed);
  }

  std::cout << scenario << ": " << row.tried << " failures tried\n";
  for (const auto& line : row.known) std::cout << "  known: " << line << "\n";
  for (const auto& line : row.broken) ADD_FAILURE() << line;
  Rows().push_back(std::move(row));
}

// Prints the table after the last scenario.
class Table : public ::testing::Environment {
 public:
  void TearDown() override {
    if (Rows().empty()) return;
    std::cout << "\n| scenario | calls | allocations | failures tried | ok | documented error | not reached | known | broken |\n"
              << "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (auto& r : Rows()) {
      std::cout << "| " << r.scenario << " | " << r.calls << " | " << r.allocations << " | " << r.tried << " | "
                << r.outcomes["ok"] << " | " << r.outcomes["error"] << " | " << r.outcomes["not reached"] << " | "
                << r.outcomes["known"] << " | " << r.outcomes["broken"] << " |\n";
    }
  }
};
const auto* const kTable = ::testing::AddGlobalTestEnvironment(new Table);  // NOLINT: gtest owns it

// The SDK, in one process: windows, sends and posts between its threads, the listing and a
// broadcast; allocations fail too.
class Sdk : public ::testing::TestWithParam<const char*> {};

TEST_P(Sdk, EveryRunEndsInSuccessOrADocumentedError) {
  PrivateRuntimeDir dir;
  const std::string name = GetParam();
  Drive("sdk " + name, {12, 80, 6}, [&](const Environment& faults) { return SdkScenario(dir, name, faults); });
}
INSTANTIATE_TEST_SUITE_P(Faults, Sdk, ::testing::Values("window", "send", "post", "list", "broadcast"));

// ketra-send and ketra-monitor, armed, against a live server.
TEST(Programs, KetraSendAndKetraMonitorEndInSuccessOrADocumentedError) {
  PrivateRuntimeDir dir;
  Target target(dir);
  const Options options{6, 0, 6};
  Drive("ketra-send", options, [&](const Environment& f) { return SendOne(target, false, f); });
  Drive("ketra-send --post", options, [&](const Environment& f) { return SendOne(target, true, f); });
  Drive("ketra-send --list", options, [&](const Environment& f) { return ListOne(target, f); });
  Drive("ketra-send --broadcast", options, [&](const Environment& f) { return BroadcastOne(target, f); });
  Drive("ketra-monitor", options, [&](const Environment& f) { return MonitorOne(target, f); });
}

// ketra-server --headless, armed, from its start (the worker made) to its end (the worker freed).
TEST(Programs, KetraServerStartsServesAndEndsOrRefusesInWords) {
  PrivateRuntimeDir dir, qtDir;
  Drive("ketra-server --headless", {2, 0, 2}, [&](const Environment& f) { return ServerOne(dir, qtDir, f); });
}

}  // namespace
}  // namespace ketra::test::faults

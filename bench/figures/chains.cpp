// MeasureChains: one client process per repetition and chain, all chains taking turns.
#include <QLineEdit>
#include <functional>
#include <stdexcept>
#include <vector>

#include "SUnit2.h"
#include "clients/client_process.h"
#include "clients/watching_monitor.h"
#include "figures/figures.h"
#include "figures/stats.h"
#include "floors/hand_over.h"
#include "floors/qt_hand_over.h"
#include "floors/raw_server.h"
#include "hosts/runtime_worker.h"
#include "hosts/server_form.h"
#include "hosts/shown_server.h"

namespace ketra::bench {

namespace {

std::vector<std::string> RoundTripArgs(const Settings& s) {
  return {"--count", std::to_string(s.roundTrips), "--reps", "1", "--warmup", std::to_string(s.warmup)};
}

std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

RepLine OneRep(const std::vector<std::string>& lines) {
  const std::vector<RepLine> reps = RepLines(lines);
  if (reps.size() != 1) throw std::runtime_error("the client reported other than one repetition");
  return reps.front();
}

void ExpectCounted(std::uint64_t counted, const Settings& s, const std::string& chain) {
  if (counted != s.warmup + s.roundTrips) {
    throw std::runtime_error("the " + chain + " chain counted " + std::to_string(counted) + " requests");
  }
}

// Client -> W -> M -> W -> client over a bare socket, served by ketra-bench-chain: a process
// with nothing else in it, so that the floor is the chain's own cost. Checks that every request
// was counted.
RepLine BareChainRep(const Settings& s, HandOverKind kind, RawSocketKind socket) {
  const std::string path = s.runtimeDir + "/chain";
  std::vector<std::string> serverArgs = {Describe(kind), path};
  std::vector<std::string> clientArgs = {"raw", path};
  if (socket == RawSocketKind::kSeqPacket) {
    serverArgs.push_back("--seqpacket");
    clientArgs.push_back("--seqpacket");
  }
  EventLoopChild server(KETRA_BENCH_CHAIN, serverArgs);
  if (server.ReadLine() != "ready") throw std::runtime_error("ketra-bench-chain did not get ready");
  const auto client = StartClient(Joined(clientArgs, RoundTripArgs(s)));
  const RepLine rep = OneRep(client->WaitForEnd());
  const std::vector<std::string> end = server.WaitForEnd();
  if (end.size() != 1 || end.front().rfind("counted ", 0) != 0) {
    throw std::runtime_error("ketra-bench-chain said no count");
  }
  ExpectCounted(std::stoull(end.front().substr(8)), s, Describe(kind));
  return rep;
}

// A floor is the least a chain costs. Where the kernel puts a fresh chain's three threads on the
// two CPUs of this kind of machine decides between two levels (about 35 and 45 us here), and a
// chain keeps its placement for its whole run: so each repetition of a bare hand-over chain
// takes the best of a few fresh chains.
constexpr int kFreshChainsPerFloor = 3;

RepLine BestBareChainRep(const Settings& s, HandOverKind kind, RawSocketKind socket) {
  RepLine best = BareChainRep(s, kind, socket);
  for (int i = 1; i < kFreshChainsPerFloor; ++i) {
    const RepLine rep = BareChainRep(s, kind, socket);
    if (rep.p50Ns < best.p50Ns) best = rep;
  }
  return best;
}

// The same chain with M = this process's Qt main loop.
RepLine QtChainRep(const Settings& s, QLineEdit* edit) {
  RawServer server(s.runtimeDir + "/chain", MakeQtBlockingHandOver(edit));
  const auto client = StartClient(Joined({"raw", server.path()}, RoundTripArgs(s)));
  const RepLine rep = OneRep(client->WaitForEnd());
  ExpectCounted(server.WaitForEnd(), s, "Qt blocking queued");
  return rep;
}

RepLine RuntimeSendRep(const Settings& s, const std::vector<std::string>& parameters = {}) {
  const RuntimeWorker worker;
  const auto client =
      StartClient(Joined(Joined({"send", std::to_string(worker.hwnd())}, parameters), RoundTripArgs(s)));
  return OneRep(client->WaitForEnd());
}

// WParam and LParam with bits above the low 32 set, both ways: what travels is the whole 64 bits.
const std::vector<std::string> kWideParameters = {"--wparam", std::to_string(0x1'2345'6789ull), "--lparam",
                                                   std::to_string(-0x1'2345'6789ll)};

// The same round trips through libketra, from a C program and from the Python module.
RepLine SdkCSendRep(const Settings& s) {
  const RuntimeWorker worker;
  EventLoopChild client(KETRA_BENCH_SDK_CLIENT,
                        {std::to_string(worker.hwnd()), std::to_string(s.roundTrips), std::to_string(s.warmup)});
  return OneRep(client.WaitForEnd());
}

RepLine SdkPythonSendRep(const Settings& s) {
  const RuntimeWorker worker;
  EventLoopChild client("/usr/bin/python3",
                        {KETRA_BENCH_PYTHON_CLIENT, std::to_string(worker.hwnd()), std::to_string(s.roundTrips),
                         std::to_string(s.warmup)},
                        {{"KETRA_LIBRARY", KETRA_LIBRARY}, {"PYTHONPATH", KETRA_PYTHON_MODULE_DIR}});
  return OneRep(client.WaitForEnd());
}

// WM_CLIENT_MSG with WParam 1 to the real worker; the count must land in Edit1 exactly.
RepLine EndToEndSendRep(const Settings& s, ServerForm& form, rt::HWND hwnd) {
  const std::int64_t before = form.Count1();
  const auto client = StartClient(Joined(
      {"send", std::to_string(hwnd), "--msg", std::to_string(WM_CLIENT_MSG), "--wparam", "1"},
      RoundTripArgs(s)));
  const RepLine rep = OneRep(client->WaitForEnd());
  const auto expected = before + static_cast<std::int64_t>(s.warmup + s.roundTrips);
  // A send returns once the count is shown, so nothing may be missing now.
  if (form.Count1() != expected || form.Edit1Number() != expected) {
    throw std::runtime_error("after the sends Edit1 shows " + std::to_string(form.Edit1Number()) +
                             ", not " + std::to_string(expected));
  }
  return rep;
}

// The same sends with a real ketra-monitor watching the window.
RepLine MonitoredSendRep(const Settings& s, ServerForm& form, rt::HWND hwnd) {
  const WatchingMonitor monitor(hwnd, s.runtimeDir + "/monitor-fifo");
  return EndToEndSendRep(s, form, hwnd);
}

// The same sends to the worker of the window shown on a display (ShownServer); also notes
// Edit1's paint events per second under that load.
RepLine ShownSendRep(const Settings& s, ShownServer& shown, std::vector<double>& repaintsPerS) {
  const ShownStats before = shown.Stats();
  const auto client = StartClient(Joined(
      {"send", std::to_string(shown.hwnd()), "--msg", std::to_string(WM_CLIENT_MSG), "--wparam", "1"},
      RoundTripArgs(s)));
  const RepLine rep = OneRep(client->WaitForEnd());
  const ShownStats after = shown.Stats();
  const auto expected = before.count1 + static_cast<std::int64_t>(s.warmup + s.roundTrips);
  if (after.count1 != expected) {
    throw std::runtime_error("after the sends the shown window counted " + std::to_string(after.count1) +
                             ", not " + std::to_string(expected));
  }
  // Paints during the warm-up count too, against the timed part's length: never an underestimate.
  repaintsPerS.push_back(static_cast<double>(after.paints - before.paints) / rep.Seconds());
  return rep;
}

struct Chain {
  std::string name;  // of its figures
  std::string what;
  std::function<RepLine()> rep;
  std::vector<double> p50Us, p99Us, rate;
};

}  // namespace

void MeasureChains(const Settings& s, Report& report) {
  QLineEdit edit;  // M's widget for the Qt floor; never shown
  ServerForm form;
  const rt::HWND hwnd = form.CreateMsgThread();
  ShownServer shown;
  std::vector<double> repaintsPerS;
  std::vector<Chain> chains = {
      {"socket_pingpong", "round trip over a bare Unix socket, answered by the reading thread",
       [&] { return BareChainRep(s, HandOverKind::kNone, RawSocketKind::kStream); }, {}, {}, {}},
      {"floor_futex_chain", "bare chain, W hands over to thread M by futex",
       [&] { return BestBareChainRep(s, HandOverKind::kFutex, RawSocketKind::kStream); }, {}, {}, {}},
      {"bare_seqpacket_chain", "reference: the futex chain on a SEQPACKET socket, W and the client blocked in recv",
       [&] { return BestBareChainRep(s, HandOverKind::kFutex, RawSocketKind::kSeqPacket); }, {}, {}, {}},
      {"floor_condvar_chain", "bare chain, W hands over to thread M by condition variable",
       [&] { return BestBareChainRep(s, HandOverKind::kCondVar, RawSocketKind::kStream); }, {}, {}, {}},
      {"floor_qt_blocking", "bare chain, M = Qt main loop, QLineEdit::setText by BlockingQueuedConnection",
       [&] { return QtChainRep(s, &edit); }, {}, {}, {}},
      {"runtime_send", "SendMessage round trip to a runtime window answering at once",
       [&] { return RuntimeSendRep(s); }, {}, {}, {}},
      {"runtime_send_wide", "the same with WParam and LParam above 2^32",
       [&] { return RuntimeSendRep(s, kWideParameters); }, {}, {}, {}},
      {"sdk_c_send", "ketra_send_message round trip from a C program on libketra to a runtime window",
       [&] { return SdkCSendRep(s); }, {}, {}, {}},
      {"sdk_python_send", "ketra.send_message round trip from Python to a runtime window",
       [&] { return SdkPythonSendRep(s); }, {}, {}, {}},
      {"e2e_send", "SendMessage of WM_CLIENT_MSG to TWMThread of TSForm1 until counted in Edit1",
       [&] { return EndToEndSendRep(s, form, hwnd); }, {}, {}, {}},
      {"monitored_send", "the same with a ketra-monitor watching the window",
       [&] { return MonitoredSendRep(s, form, hwnd); }, {}, {}, {}},
      {"e2e_shown_send", "the same to the window shown on " + shown.display() + " (ketra-bench-shown)",
       [&] { return ShownSendRep(s, shown, repaintsPerS); }, {}, {}, {}},
  };
  for (int r = 0; r < s.reps; ++r) {
    for (Chain& c : chains) {
      const RepLine rep = c.rep();
      c.p50Us.push_back(static_cast<double>(rep.p50Ns) / 1e3);
      c.p99Us.push_back(static_cast<double>(rep.p99Ns) / 1e3);
      c.rate.push_back(static_cast<double>(rep.count) / rep.Seconds());
    }
  }
  for (const Chain& c : chains) {
    if (c.name == "e2e_send") {
      report.Add("e2e_send_p50_us", Median(c.p50Us), "us", c.what + ": p50");
      report.Add("e2e_send_p99_us", Median(c.p99Us), "us", c.what + ": p99");
      report.Add("e2e_send_rate", Median(c.rate), "msg/s", "one client sending to the real worker, one at a time");
    } else if (c.name == "monitored_send") {
      report.Add("monitored_send_p50_us", Median(c.p50Us), "us", c.what + ": p50");
      report.Add("monitored_send_p99_us", Median(c.p99Us), "us", c.what + ": p99");
    } else if (c.name == "e2e_shown_send") {
      report.Add("e2e_shown_send_p50_us", Median(c.p50Us), "us", c.what + ": p50");
      report.Add("e2e_shown_send_p99_us", Median(c.p99Us), "us", c.what + ": p99");
    } else {
      report.Add(c.name + "_us", Median(c.p50Us), "us", c.what + ": p50");
      report.Add(c.name + "_p99_us", Median(c.p99Us), "us", c.what + ": p99");
    }
  }
  report.Add("shown_repaints_per_s", Median(repaintsPerS), "paints/s",
             "Edit1's paint events per second in the shown window while one client sends");
}

}  // namespace ketra::bench

// MeasureStalledMonitor: a flood from two clients with a stalled monitor attached, against the
// same flood unwatched. (The monitored send is one of the interleaved chains.)
#include <string>
#include <vector>

#include "clients/client_flood.h"
#include "clients/watching_monitor.h"
#include "figures/figures.h"
#include "figures/stats.h"
#include "hosts/server_form.h"

namespace ketra::bench {

namespace {

constexpr int kFloodClients = 2;
constexpr std::uint64_t kFloodPerClient = 10'000;

}  // namespace

// The unwatched and the stalled floods take turns, each first in every other repetition.
void MeasureStalledMonitor(const Settings& s, Report& report) {
  ServerForm form;
  const rt::HWND hwnd = form.CreateMsgThread();
  std::vector<double> unwatched, stalled;
  std::int64_t miscounted = 0;
  const auto unwatchedRep = [&] {
    const FloodResult flood = RunClientFlood(form, hwnd, kFloodClients, kFloodPerClient);
    unwatched.push_back(flood.rate);
    miscounted += flood.miscounted;
  };
  const auto stalledRep = [&] {
    WatchingMonitor monitor(hwnd, s.runtimeDir + "/monitor-fifo");
    monitor.Stop();
    const FloodResult flood = RunClientFlood(form, hwnd, kFloodClients, kFloodPerClient);
    stalled.push_back(flood.rate);
    miscounted += flood.miscounted;
  };
  for (int r = 0; r < s.reps; ++r) {
    if (r % 2 == 0) {
      unwatchedRep();
      stalledRep();
    } else {
      stalledRep();
      unwatchedRep();
    }
  }
  const std::string flood = std::to_string(kFloodClients) + " clients sending " +
                            std::to_string(kFloodClients * kFloodPerClient) + " messages at once";
  report.Add("monitor_unwatched_rate", Median(unwatched), "msg/s", flood + ", nobody watching");
  report.Add("monitor_stalled_rate", Median(stalled), "msg/s", flood + ", a ketra-monitor stopped with SIGSTOP attached");
  report.Add("monitor_flood_miscounted", static_cast<double>(miscounted), "msgs",
             "difference between the messages answered and the count in MsgCount1 and Edit1, both floods");
}

}  // namespace ketra::bench

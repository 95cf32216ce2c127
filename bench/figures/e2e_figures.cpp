// MeasurePosted and MeasureScale: clients against the real worker of a real TSForm1.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "SUnit2.h"
#include "clients/client_flood.h"
#include "clients/client_process.h"
#include "driver/event_loop.h"
#include "figures/figures.h"
#include "figures/stats.h"
#include "hosts/server_form.h"
#include "hosts/shown_server.h"

namespace ketra::bench {

namespace {

void ExpectCount(const ServerForm& form, std::int64_t expected, const std::string& after) {
  if (form.Count1() != expected || form.Edit1Number() != expected) {
    throw std::runtime_error("after " + after + " Edit1 shows " + std::to_string(form.Edit1Number()) +
                             ", not " + std::to_string(expected));
  }
}

}  // namespace

namespace {

// One client's burst of posts to `hwnd`, in turns with the other window's.
PostLine PostBurst(const Settings& s, rt::HWND hwnd) {
  const auto client = StartClient({"post", std::to_string(hwnd), "--msg", std::to_string(WM_CLIENT_MSG), "--wparam",
                                   "1", "--count", std::to_string(s.posts)});
  return OnlyPostLine(client->WaitForEnd());
}

double Rate(const PostLine& post, std::int64_t countedNs) {
  return static_cast<double>(post.queued) / (static_cast<double>(countedNs - post.startNs) / 1e9);
}

}  // namespace

// The hidden window of this process and the window shown on a display take turns, each first
// in every other repetition, so that a disturbance of the shared machine, or what one burst
// leaves behind for the next, touches both alike.
void MeasurePosted(const Settings& s, Report& report) {
  ServerForm form;
  const rt::HWND hwnd = form.CreateMsgThread();
  ShownServer shown;
  std::vector<double> rates, shownRates, paintLagMs;
  std::uint64_t refused = 0;
  std::uint64_t written = 0;
  const auto hiddenRep = [&] {
    const std::int64_t before = form.Count1();
    const PostLine post = PostBurst(s, hwnd);
    const auto expected = before + static_cast<std::int64_t>(post.queued);
    // The worker is still taking the queued messages: wait until the count shows them all.
    RunLoopUntil([&] { return form.Count1() >= expected; }, "the posted messages to be counted");
    ExpectCount(form, expected, "the posts");
    refused += post.refused;
    written += post.written;
    rates.push_back(Rate(post, form.Edit1ChangedNs()));
  };
  const auto shownRep = [&] {
    const std::int64_t before = shown.Stats().count1;
    const PostLine post = PostBurst(s, shown.hwnd());
    const auto expected = before + static_cast<std::int64_t>(post.queued);
    // Until the count is on screen: the paint of the last one, not its layout.
    const ShownStats painted = shown.WaitPainted(expected);
    if (painted.count1 != expected) {
      throw std::runtime_error("after the posts the shown window counted " + std::to_string(painted.count1) +
                               ", not " + std::to_string(expected));
    }
    refused += post.refused;
    written += post.written;
    // The rate as for the hidden window, to the moment Edit1 took the last count; the pixels
    // follow up to a frame later, which is the lag.
    shownRates.push_back(Rate(post, painted.changedNs));
    paintLagMs.push_back(static_cast<double>(painted.paintedNs - painted.changedNs) / 1e6);
  };
  // One burst's rate differs from the next by up to a fifth on the shared two cores, where the
  // client, the post thread, the worker and the main thread are placed anew each time: twice the
  // repetitions of the other figures keep the ratio of the two medians within a few per cent.
  for (int r = 0; r < 2 * s.reps; ++r) {
    if (r % 2 == 0) {
      hiddenRep();
      shownRep();
    } else {
      shownRep();
      hiddenRep();
    }
  }
  report.Add("e2e_post_rate", Median(rates), "msg/s",
             "posted WM_CLIENT_MSG, from the first post until Edit1 shows the last (" +
                 std::to_string(s.posts) + " per repetition)");
  report.Add("e2e_shown_post_rate", Median(shownRates), "msg/s",
             "the same to the window shown on " + shown.display());
  report.Add("shown_paint_lag_ms", Median(paintLagMs), "ms",
             "from Edit1 taking the last posted count until it has painted it, in the shown window");
  report.Add("e2e_post_refused", static_cast<double>(refused), "posts",
             "posts refused for a full queue, of " + std::to_string(written) + " written");
}

void MeasureScale(const Settings& s, Report& report) {
  ServerForm form;
  const rt::HWND hwnd = form.CreateMsgThread();
  for (const int clients : {1, 4, 16}) {
    const std::uint64_t each = s.scaleMessages / static_cast<std::uint64_t>(clients);
    std::vector<double> rates;
    std::int64_t miscounted = 0;
    for (int r = 0; r < s.reps; ++r) {
      const FloodResult flood = RunClientFlood(form, hwnd, clients, each);
      rates.push_back(flood.rate);
      miscounted += flood.miscounted;
    }
    const std::string prefix = "clients" + std::to_string(clients);
    report.Add(prefix + "_rate", Median(rates), "msg/s",
               clients == 1 ? std::string("1 client process sending, as the reference")
                            : std::to_string(clients) + " client processes sending at once, in total");
    report.Add(prefix + "_miscounted", static_cast<double>(miscounted), "msgs",
               "difference between the messages answered and the count in MsgCount1 and Edit1, all repetitions");
  }
}

}  // namespace ketra::bench

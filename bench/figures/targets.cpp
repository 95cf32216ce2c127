// JudgeTargets: every target as met or not, on the figures of this same run.
#include <sstream>

#include "figures/figures.h"

namespace ketra::bench {

namespace {

// For the text of a verdict only. The rounding can hide a narrow miss: 1.152 prints as "1.15x" yet
// is over a limit of 1.15, because the verdicts compare unrounded values.
std::string Ratio(double numerator, double denominator) { return FormatValue(numerator / denominator) + "x"; }

}  // namespace

// Run it after all the measurements and before printing. A figure that was not measured makes
// Value throw std::out_of_range, which ends the judging there; ratios and verdicts added up to
// that point stay in the report. Most ratios are also added as figures of their own, so they
// appear in the plain lines for scripts as well as in the verdicts.
void JudgeTargets(Report& report) {
  // Hands back a copy of the number, so values read early stay good while Add grows the list of
  // figures.
  const auto v = [&](const char* name) { return report.Value(name); };

  const double e2e = v("e2e_send_p50_us");
  const double futex = v("floor_futex_chain_us");
  const double qt = v("floor_qt_blocking_us");
  const double shown = v("e2e_shown_send_p50_us");
  report.Add("ratio_e2e_to_futex_floor", e2e / futex, "x", "e2e send p50 / futex floor p50");
  report.Add("ratio_e2e_to_qt_floor", e2e / qt, "x", "e2e send p50 / Qt blocking-queued floor p50");
  // Strictly below: a tie with the Qt floor does not meet the target.
  report.Judge("e2e sent p50 below the Qt blocking-queued floor",
               FormatValue(e2e) + " us vs " + FormatValue(qt) + " us", e2e < qt);
  // A futex floor of 20 us allows an end-to-end send of up to 30 us.
  report.Judge("e2e sent p50 <= 1.5x the futex floor",
               Ratio(e2e, futex) + " (" + FormatValue(e2e) + " us vs " + FormatValue(futex) + " us)",
               e2e <= 1.5 * futex);

  // A floor is only a floor if every chain that does the same hand-over and more is above it,
  // and if it is as fast as the plainest chain built outside this program.
  const double reference = v("bare_seqpacket_chain_us");
  // Collects "name value" pairs separated by commas, so the verdict shows the number of every
  // chain compared, not just of one that failed.
  std::string above;
  bool allAbove = true;
  for (const char* chain : {"floor_condvar_chain_us", "floor_qt_blocking_us", "e2e_send_p50_us",
                            "monitored_send_p50_us", "e2e_shown_send_p50_us"}) {
    // Once one chain has failed the result stays false; the loop still runs on to complete the
    // text.
    allAbove = allAbove && v(chain) > futex;
    above += (above.empty() ? "" : ", ") + std::string(chain) + " " + FormatValue(v(chain));
  }
  report.Judge("futex floor below every other hand-over chain",
               FormatValue(futex) + " us; " + above, allAbove);
  report.Add("ratio_futex_floor_to_reference", futex / reference, "x",
             "futex floor p50 / bare SEQPACKET reference chain p50");
  // Bounded on one side only: a floor faster than the reference chain passes as well. With a
  // reference of 10 us the floor may take up to 11.5 us.
  report.Judge("futex floor <= 1.15x the bare SEQPACKET reference chain", Ratio(futex, reference),
               futex <= 1.15 * reference);

  report.Add("ratio_shown_to_e2e_send", shown / e2e, "x", "shown window send p50 / headless e2e send p50");
  // The same send with and without a shown window, so the ratio is what showing it costs: 20 us
  // headless allows 23 us shown.
  report.Judge("shown window send p50 <= 1.15x the headless e2e send",
               Ratio(shown, e2e) + " (" + FormatValue(shown) + " us vs " + FormatValue(e2e) + " us)",
               shown <= 1.15 * e2e);
  const double shownPosted = v("e2e_shown_post_rate");
  const double posted = v("e2e_post_rate");
  report.Add("ratio_shown_to_e2e_post_rate", shownPosted / posted, "x", "shown window post rate / headless post rate");
  // For a rate more is better, so the bound is a lower one here: 100,000 msg/s headless asks for
  // at least 90,000 with the window shown.
  report.Judge("shown window post rate >= 0.9x the headless", Ratio(shownPosted, posted),
               shownPosted >= 0.9 * posted);
  // One frame of a 60 Hz display (17 ms), and 3 ms for the layout and paint themselves.
  report.Judge("shown window: the last count painted within one frame of being counted",
               FormatValue(v("shown_paint_lag_ms")) + " ms", v("shown_paint_lag_ms") <= 20);
  report.Judge("shown window: at most 65 repaints of Edit1 a second",
               FormatValue(v("shown_repaints_per_s")) + " paints/s", v("shown_repaints_per_s") <= 65);

  // Also one of the chains checked against the futex floor above; here it is set against the
  // unwatched send, to bound what a watching monitor adds.
  const double monitored = v("monitored_send_p50_us");
  report.Add("ratio_monitored_to_e2e_send", monitored / e2e, "x", "send p50 with a monitor watching / e2e send p50");
  report.Judge("send with a monitor watching <= 1.1x the e2e send",
               Ratio(monitored, e2e) + " (" + FormatValue(monitored) + " us vs " + FormatValue(e2e) + " us)",
               monitored <= 1.1 * e2e);
  const double stalled = v("monitor_stalled_rate");
  const double unwatched = v("monitor_unwatched_rate");
  report.Add("ratio_stalled_monitor_rate", stalled / unwatched, "x", "flood rate with a stalled monitor / unwatched");
  // Both halves must hold: a flood that keeps its speed but reports a miscount other than 0 fails.
  report.Judge("flood with a stalled monitor >= 0.9x unwatched, exact counts",
               Ratio(stalled, unwatched) + ", " + FormatValue(v("monitor_flood_miscounted")) + " miscounted",
               stalled >= 0.9 * unwatched && v("monitor_flood_miscounted") == 0);

  // This send is the base for the 64-bit and C sends below, so the limits multiply: a C send that
  // just meets its target may take 1.25 x 1.1 = 1.375 times the ping-pong.
  const double send = v("runtime_send_us");
  const double pingpong = v("socket_pingpong_us");
  report.Add("ratio_runtime_send_to_pingpong", send / pingpong, "x", "runtime send p50 / socket ping-pong p50");
  report.Judge("runtime send <= 1.25x socket ping-pong", Ratio(send, pingpong), send <= 1.25 * pingpong);
  const double wide = v("runtime_send_wide_us");
  report.Add("ratio_runtime_send_wide_to_send", wide / send, "x",
             "runtime send with 64-bit WParam and LParam p50 / runtime send p50");
  report.Judge("runtime send with 64-bit parameters <= 1.05x runtime send",
               Ratio(wide, send) + " (" + FormatValue(wide) + " us vs " + FormatValue(send) + " us)",
               wide <= 1.05 * send);

  const double sdkC = v("sdk_c_send_us");
  const double sdkPython = v("sdk_python_send_us");
  report.Add("ratio_sdk_c_to_runtime_send", sdkC / send, "x", "libketra send from C p50 / runtime send p50");
  report.Judge("libketra send from C <= 1.1x runtime send", Ratio(sdkC, send), sdkC <= 1.1 * send);
  report.Add("ratio_sdk_python_to_c", sdkPython / sdkC, "x", "send from Python p50 / from C p50");
  // Judged against C, not against the runtime, so with both at their limits Python may take 2 x
  // 1.1 = 2.2 times the runtime send.
  report.Judge("send from Python <= 2x send from C", Ratio(sdkPython, sdkC), sdkPython <= 2 * sdkC);

  const double sent = v("e2e_send_rate");
  report.Add("ratio_post_to_send_rate", posted / sent, "x", "posted / sent throughput");
  // Here posted is the headless rate read earlier. The refused count is shown for the reader and
  // does not affect the verdict.
  report.Judge("posted throughput >= 0.8x sent throughput",
               Ratio(posted, sent) + ", " + FormatValue(v("e2e_post_refused")) + " refused",
               posted >= 0.8 * sent);

  const double one = v("clients1_rate");
  const double sixteen = v("clients16_rate");
  // The run with 4 clients has no rate target, but its miscount still counts towards the verdict
  // below.
  const double miscounted = v("clients1_miscounted") + v("clients4_miscounted") + v("clients16_miscounted");
  // The rate is that of all 16 clients together: if one client alone reaches 50,000 msg/s, the 16
  // must reach 45,000 between them, about 2,800 each.
  report.Judge("16 clients aggregate >= 0.9x 1 client, exact counts",
               Ratio(sixteen, one) + ", " + FormatValue(miscounted) + " miscounted",
               sixteen >= 0.9 * one && miscounted == 0);

  report.Judge("create median <= 1 ms", FormatValue(v("create_ms")) + " ms", v("create_ms") <= 1.0);
  report.Judge("free of an idle worker median <= 1 ms", FormatValue(v("free_ms")) + " ms", v("free_ms") <= 1.0);

  const double ticks = v("idle_worker_ticks");
  const double wakeups = v("idle_worker_wakeups");
  // No tolerance: any value other than 0 in either figure fails.
  report.Judge("idle: 0 ticks and 0 wake-ups",
               FormatValue(ticks) + " ticks, " + FormatValue(wakeups) + " wake-ups", ticks == 0 && wakeups == 0);
  const double noTimer = v("idle_window_wakeups");
  const double farTimer = v("idle_timer_far_wakeups");
  // The wake-ups of both cases are judged, but the CPU ticks only of the one with the far timer.
  report.Judge("idle with timers not due: 0 wake-ups and 0 ticks (no timer; a timer an hour ahead)",
               FormatValue(noTimer) + " and " + FormatValue(farTimer) + " wake-ups, " +
                   FormatValue(v("idle_timer_far_ticks")) + " ticks",
               noTimer == 0 && farTimer == 0 && v("idle_timer_far_ticks") == 0);
  // Its 20 periods, each one wake-up (two at most, for a switch the machine forces on it).
  const double periodic = v("timer_100ms_wakeups");
  // The lower bound matters too: a timer that never fired would give 0 wake-ups and must not pass
  // as a quiet thread.
  report.Judge("a 100 ms timer wakes its thread once a period: 15 to 40 wake-ups in 2 s",
               FormatValue(periodic) + " wake-ups", periodic >= 15 && periodic <= 40);

  report.Judge("<= 256 KiB resident per extra worker", FormatValue(v("per_worker_kib")) + " KiB",
               v("per_worker_kib") <= 256);
}

}  // namespace ketra::bench

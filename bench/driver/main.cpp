// ketra-bench: every figure of docs/performance.md in one run, printed as a table and as
// "name value unit" lines. bench/run.sh builds and runs it.
#include <signal.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <stdexcept>

#include "figures/figures.h"
#include "figures/report.h"
#include "forms/application.h"
#include "support/private_runtime_dir.h"

int main(int argc, char** argv) {
  CLI::App app{"Measures the message server's performance figures"};
  ketra::bench::Settings s;
  app.add_option("--reps", s.reps, "repetitions per figure")->check(CLI::Range(1, 100));
  app.add_option("--round-trips", s.roundTrips, "timed round trips per repetition")->check(CLI::PositiveNumber);
  std::string only;
  app.add_option("--only", only, "measure this step alone, without the targets (for profiling)")
      ->check(CLI::IsMember({"chains", "posted", "scale", "monitor", "create-free", "idle", "memory"}));
  CLI11_PARSE(app, argc, argv);

  // A child that has gone makes a write to its stdin fail with EPIPE, not end this process.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    // The bench's windows and sockets never meet the user's real ones.
    const ketra::test::PrivateRuntimeDir runtimeDir;
    s.runtimeDir = runtimeDir.path();
    runtimeDir.UseForThisProcess();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // inherited by the headless server as well
    ::setenv("XDG_RUNTIME_DIR", s.runtimeDir.c_str(), 0);  // Qt wants one; a private folder will do
    ketra::forms::TApplication application(argc, argv);

    ketra::bench::Report report;
    const std::pair<const char*, void (*)(const ketra::bench::Settings&, ketra::bench::Report&)> steps[] = {
        {"chains", ketra::bench::MeasureChains},   {"posted", ketra::bench::MeasurePosted},
        {"scale", ketra::bench::MeasureScale},     {"monitor", ketra::bench::MeasureStalledMonitor},
        {"create-free", ketra::bench::MeasureCreateFree},
        {"idle", ketra::bench::MeasureIdle},       {"memory", ketra::bench::MeasureMemory},
    };
    for (const auto& [name, measure] : steps) {
      if (!only.empty() && only != name) continue;
      std::cerr << "ketra-bench: " << name << "...\n";
      measure(s, report);
    }
    if (only.empty()) ketra::bench::JudgeTargets(report);
    report.Print(std::cout);
  } catch (const std::exception& e) {
    std::cerr << "ketra-bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

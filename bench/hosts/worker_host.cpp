// ketra-bench-workers N: a server window (offscreen) whose Create Msg Thread is clicked N times,
// every worker kept alive. Prints its resident set with 1 and with N workers, then stops and
// frees them all:
//   rss 1 KIB
//   rss N KIB
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SUnit1.h"
#include "SUnit2.h"
#include "figures/proc_stats.h"
#include "forms/application.h"
#include "forms/button.h"

namespace {

void PrintResident(int workers) {
  const auto kib = ketra::bench::ResidentKib(::getpid());
  std::printf("rss %d %llu\n", workers, static_cast<unsigned long long>(kib.value_or(0)));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int workers = argc == 2 ? std::atoi(argv[1]) : 0;
  if (workers < 2) {
    std::fprintf(stderr, "usage: ketra-bench-workers N (N >= 2)\n");
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ketra::forms::TApplication application(argc, argv);
  bool failed = false;
  ketra::forms::Application->OnException = [&](ketra::classes::TObject*, const std::exception& e) {
    std::fprintf(stderr, "ketra-bench-workers: %s\n", e.what());
    failed = true;
  };
  auto form = ketra::classes::CreateOwned<TSForm1>();
  SForm1 = form.get();

  std::vector<TWMThread*> alive;  // Create Msg Thread keeps only the latest in WMThread
  for (int i = 1; i <= workers && !failed; ++i) {
    SForm1->Button1->Click();
    if (WMThread == nullptr || WMThread->Wnd() == 0) failed = true;
    if (failed) break;
    alive.push_back(WMThread);
    if (i == 1 || i == workers) PrintResident(i);
  }
  for (TWMThread* worker : alive) {
    worker->PostClose();
    worker->WaitFor();
    worker->Free();
  }
  WMThread = nullptr;
  SForm1 = nullptr;
  form.reset();
  return failed ? 1 : 0;
}

#include "event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <stdexcept>

namespace ketra::bench {

namespace {

// False if the deadline came first.
bool Run(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  // The timer's own firing ends the wait: a coarse timer may fire a little before a deadline
  // clock would say the time is up, and the loop would then sleep on with nothing to wake it.
  bool expired = false;
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  QObject::connect(&wake, &QTimer::timeout, [&expired] { expired = true; });
  wake.start(bound);
  while (!done()) {
    if (expired) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace

void RunLoopUntil(const std::function<bool()>& done, const std::string& what,
                  std::chrono::milliseconds bound) {
  if (!Run(done, bound)) throw std::runtime_error("timed out waiting for " + what);
}

bool RunLoopWithin(const std::function<bool()>& done, std::chrono::milliseconds bound) { return Run(done, bound); }

void RunLoopFor(std::chrono::milliseconds span) {
  Run([] { return false; }, span);
}

}  // namespace ketra::bench

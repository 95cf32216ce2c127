#include "support/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "sys/wake_fd.h"

namespace ketra::test {

namespace {

// WakeMainLoop's wake: an eventfd that WaitUntil watches. A Qt event posted from a thread Qt
// did not start would do as well, but its hand-over goes through Qt's own locks, which
// ThreadSanitizer cannot see in an uninstrumented Qt; the eventfd's write and read it can.
sys::WakeFd& MainLoopWake() {
  static const std::unique_ptr<sys::WakeFd> wake = [] {
    auto created = sys::WakeFd::Create();
    if (!created) throw std::runtime_error("cannot create the main loop's wake: " + created.error().Text());
    return std::move(*created);
  }();
  return *wake;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const QDeadlineTimer deadline(bound);
  QTimer wake;  // only so that the loop returns at the deadline
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  QSocketNotifier woken(MainLoopWake().fd(), QSocketNotifier::Read);
  QObject::connect(&woken, &QSocketNotifier::activated, [] { MainLoopWake().Drain(); });
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    // A timer may fire a little early: arm it again for what is left, or the loop would sleep
    // on with nothing left to wake it.
    if (!wake.isActive()) wake.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void WakeMainLoop() { MainLoopWake().Wake(); }

}  // namespace ketra::test

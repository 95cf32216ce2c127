#include "forms/frame_pacer.h"

#include <QScreen>
#include <QWidget>
#include <cmath>

namespace ketra::forms {

namespace {

constexpr double kFallbackRefreshHz = 60;

}  // namespace

FramePacer::FramePacer(QWidget* widget, std::function<void()> update)
    : widget_(widget), update_(std::move(update)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may run up to 5 % late: past the frame
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { update_(); });
}

void FramePacer::Request() {
  if (!timer_.isActive()) timer_.start(FrameMs());
}

void FramePacer::Flush() {
  if (!timer_.isActive()) return;
  timer_.stop();
  update_();
}

int FramePacer::FrameMs() const {
  const QScreen* screen = widget_->screen();
  double hz = screen != nullptr ? screen->refreshRate() : kFallbackRefreshHz;
  if (!(hz >= 1)) hz = kFallbackRefreshHz;  // a screen that reports no rate (or nonsense)
  // Rounded up: a frame a little longer than the display's never paints twice in one of its.
  return static_cast<int>(std::ceil(1000.0 / hz));
}

}  // namespace ketra::forms

// Runs a widget's display update at most once per display frame. Request() marks the update as
// due and schedules it for the end of the current frame; further requests before then fold into
// that one run, which sees the latest state. Nothing is scheduled while nothing is requested, so
// an idle program never wakes for it.
//
// The platform does the same for its controls: setting a text only marks the control for
// painting, and painting is a low-priority event that is coalesced. A burst of thousands of
// changes a second so costs the display at most one layout and one paint a frame.
//
// Threads: main thread only, like the widget.
#pragma once

#include <QTimer>
#include <functional>

class QWidget;

namespace ketra::forms {

class FramePacer {
 public:
  // `widget` gives the screen whose refresh rate sets the frame; it must outlive the pacer.
  FramePacer(QWidget* widget, std::function<void()> update);

  void Request();
  // Whether an update is scheduled and has not run yet.
  bool Pending() const { return timer_.isActive(); }
  // Runs a scheduled update now (e.g. before the widget is read as a picture).
  void Flush();
  // Drops a scheduled update: what it would show is no longer wanted.
  void Cancel() { timer_.stop(); }

 private:
  int FrameMs() const;

  QWidget* widget_;
  std::function<void()> update_;
  QTimer timer_;  // single-shot; active only while an update is due
};

}  // namespace ketra::forms

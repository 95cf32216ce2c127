#include "forms/form_window.h"

#include <QCloseEvent>
#include <utility>

namespace ketra::forms {

TFormWindow::TFormWindow(std::function<void()> onClosed, QSize outerSize)
    : onClosed_(std::move(onClosed)), outerSize_(outerSize), fittedFrame_(0, 0) {
  resize(outerSize_);
}

void TFormWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  onClosed_();
}

void TFormWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitOuterSize();
}

// A window manager reports its frame only after mapping, and the window moves into the frame.
void TFormWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitOuterSize();
}

void TFormWindow::FitOuterSize() {
  const QSize frame = frameGeometry().size() - size();
  if (frame == fittedFrame_) return;
  fittedFrame_ = frame;
  resize(outerSize_ - frame);
}

}  // namespace ketra::forms

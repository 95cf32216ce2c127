#include "forms/form_window.h"

#include <QCloseEvent>

#include "forms/form.h"

namespace ketra::forms {

TFormWindow::TFormWindow(TForm& form, QSize outerSize)
    : form_(form), outerSize_(outerSize), fittedFrame_(0, 0) {
  resize(outerSize_);
}

void TFormWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  form_.WindowClosed();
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

// The Qt window behind a TForm (private to the forms layer). It reports its closing through a
// callback, so it knows nothing of the form, and keeps the outer size the description asks for
// once the window system has told it how large its frame is.
#pragma once

#include <QSize>
#include <QWidget>
#include <functional>

namespace ketra::forms {

class TFormWindow : public QWidget {
 public:
  // `onClosed` runs each time the window is closed, by the user or by a program.
  TFormWindow(std::function<void()> onClosed, QSize outerSize);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FitOuterSize();

  std::function<void()> onClosed_;
  QSize outerSize_;
  QSize fittedFrame_;  // the frame size the client size was last fitted to
};

}  // namespace ketra::forms

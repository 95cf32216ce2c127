// The Qt window behind a TForm (private to the forms layer). It reports its closing to the form
// and keeps the outer size the description asks for once the window system has told it how
// large its frame is.
#pragma once

#include <QSize>
#include <QWidget>

namespace ketra::forms {

class TForm;

class TFormWindow : public QWidget {
 public:
  TFormWindow(TForm& form, QSize outerSize);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FitOuterSize();

  TForm& form_;
  QSize outerSize_;
  QSize fittedFrame_;  // the frame size the client size was last fitted to
};

}  // namespace ketra::forms

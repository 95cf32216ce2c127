// A push button. A click (mouse, or space while it has the focus) calls OnClick inside the
// application's error handling, so that a failing handler shows its message instead of
// reaching Qt.
#pragma once

#include <string>

#include "forms/control.h"

class QPushButton;

namespace ketra::forms {

class TButton : public TControl {
 public:
  TButton(std::string name, QWidget* parent);

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // What a click does: OnClick, if assigned, with this button as Sender; never throws.
  void Click();

  classes::TNotifyEvent OnClick;

 private:
  TButton(std::string name, QPushButton* button);

  QPushButton* button_;  // owned by the form's window
};

}  // namespace ketra::forms

// A one-line edit box. OnChange runs whenever its text changes, whether the user typed or the
// program set it, inside the application's error handling.
#pragma once

#include <string>

#include "forms/control.h"

class QLineEdit;

namespace ketra::forms {

class TEdit : public TControl {
 public:
  TEdit(std::string name, QWidget* parent);

  std::string Text() const;
  void SetText(const std::string& text);

  classes::TNotifyEvent OnChange;

 private:
  TEdit(std::string name, QLineEdit* edit);

  QLineEdit* edit_;  // owned by the form's window
};

}  // namespace ketra::forms

// A static line of text, as a form shows a caption beside a box. It takes no focus.
#pragma once

#include <string>

#include "forms/control.h"

class QLabel;

namespace ketra::forms {

class TLabel : public TControl {
 public:
  TLabel(std::string name, QWidget* parent);

  std::string Caption() const;
  void SetCaption(const std::string& caption);

 private:
  TLabel(std::string name, QLabel* label);

  QLabel* label_;  // owned by the form's window
};

}  // namespace ketra::forms

// A static line of text, as a form shows a caption beside a box. It takes no focus.
// The label is always as large as its text in its font: a layout made for one font keeps its
// labels whole when another font stands in for it.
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

  // Keeps Left and Top; the size follows the text.
  void SetBounds(int left, int top, int width, int height) override;

 private:
  TLabel(std::string name, QLabel* label);

  void FitText();

  QLabel* label_;  // owned by the form's window
};

}  // namespace ketra::forms

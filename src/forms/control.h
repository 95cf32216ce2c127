// The controls a form is made of. A control is a class-layer object (it is the Sender of its
// events) fronting one Qt widget; the widget is a child of the form's window, which owns it.
// Controls live on the main thread, like every widget.
#pragma once

#include <string>

#include "classes/object.h"

class QWidget;

namespace ketra::forms {

class TControl : public classes::TObject {
 public:
  ~TControl() override;

  const std::string& Name() const { return name_; }

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  virtual void SetBounds(int left, int top, int width, int height);

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int tabOrder) { tabOrder_ = tabOrder; }

  bool Focused() const;
  void SetFocus();

  // The widget, for the form and for tests that click it as a user would.
  QWidget* Widget() const { return widget_; }

 protected:
  // `widget` must already be a child of the form's window.
  TControl(std::string name, QWidget* widget);

 private:
  std::string name_;
  QWidget* widget_;  // owned by the form's window, which outlives this control's use
  int tabOrder_;
};

}  // namespace ketra::forms

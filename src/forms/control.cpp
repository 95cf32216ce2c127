/*
 * Bounds and focus are read from and written to the widget with no copy kept here, so changes made
 * by Qt show at once; the name and tab order are stored in the control.
 */
#include "forms/control.h"

#include <QWidget>

#include "forms/form_description.h"

namespace ketra::forms {

// Starting at kNoTabOrder keeps the control out of its form's tab chain until SetTabOrder gives it
// a position.
TControl::TControl(std::string name, QWidget* widget)
    : name_(std::move(name)), widget_(widget), tabOrder_(kNoTabOrder) {
  widget_->setObjectName(QString::fromStdString(name_));
}

TControl::~TControl() = default;

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }

void TControl::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
}

bool TControl::Focused() const { return widget_->hasFocus(); }

void TControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

}  // namespace ketra::forms

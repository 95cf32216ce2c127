/*
 * Forwards the Qt button's clicked signal to Click, the same path a direct call takes; an
 * unassigned OnClick is simply skipped.
 */
#include "forms/button.h"

#include <QPushButton>

#include "classes/synchronize.h"
#include "forms/guarded_call.h"

namespace ketra::forms {

TButton::TButton(std::string name, QWidget* parent)
    : TButton(std::move(name), new QPushButton(parent)) {}  // owned by `parent`

TButton::TButton(std::string name, QPushButton* button)
    : TControl(std::move(name), button), button_(button) {
  button_->setFocusPolicy(Qt::StrongFocus);
  button_->setAutoDefault(false);
  // The button is also the connection's context, so the connection ends with the widget. The
  // lambda holds `this`, which must therefore stay alive as long as clicks can arrive.
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { Click(); });
}

std::string TButton::Caption() const { return button_->text().toStdString(); }

void TButton::SetCaption(const std::string& caption) {
  button_->setText(QString::fromStdString(caption));
}

void TButton::Click() {
  KETRA_ASSERT_MAIN_THREAD();
  GuardedCall(this, [this] {
    if (OnClick) OnClick(this);
  });
}

}  // namespace ketra::forms

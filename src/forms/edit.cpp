#include "forms/edit.h"

#include <QLineEdit>

#include "forms/guarded_call.h"

namespace ketra::forms {

TEdit::TEdit(std::string name, QWidget* parent)
    : TEdit(std::move(name), new QLineEdit(parent)) {}  // owned by `parent`

TEdit::TEdit(std::string name, QLineEdit* edit) : TControl(std::move(name), edit), edit_(edit) {
  edit_->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] {
    GuardedCall(this, [this] {
      if (OnChange) OnChange(this);
    });
  });
}

std::string TEdit::Text() const { return edit_->text().toStdString(); }

void TEdit::SetText(const std::string& text) { edit_->setText(QString::fromStdString(text)); }

}  // namespace ketra::forms

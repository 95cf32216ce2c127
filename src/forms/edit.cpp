#include "forms/edit.h"

#include <QLineEdit>

#include "classes/synchronize.h"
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

std::string TEdit::Text() const {
  KETRA_ASSERT_MAIN_THREAD();
  return edit_->text().toStdString();
}

void TEdit::SetText(const std::string& text) {
  KETRA_ASSERT_MAIN_THREAD();
  edit_->setText(QString::fromStdString(text));
}

}  // namespace ketra::forms

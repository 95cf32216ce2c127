#include "forms/edit.h"

#include <QLineEdit>

#include "classes/synchronize.h"
#include "forms/guarded_call.h"

namespace ketra::forms {

TEdit::TEdit(std::string name, QWidget* parent)
    : TEdit(std::move(name), new QLineEdit(parent)) {}  // owned by `parent`

TEdit::TEdit(std::string name, QLineEdit* edit)
    : TControl(std::move(name), edit), edit_(edit), display_(edit, [this] { ShowText(); }) {
  edit_->setFocusPolicy(Qt::StrongFocus);
  // Only what the user does: the program's own changes go through SetText. The user typed over
  // what the widget showed, so a text it had yet to show is dropped.
  QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this](const QString& typed) {
    display_.Cancel();
    text_ = typed.toStdString();
    Changed();
  });
}

std::string TEdit::Text() const {
  KETRA_ASSERT_MAIN_THREAD();
  return text_;
}

void TEdit::SetText(const std::string& text) {
  KETRA_ASSERT_MAIN_THREAD();
  if (text == text_) return;  // as the widget itself: an unchanged text is no change
  text_ = text;
  display_.Request();
  Changed();
}

void TEdit::ShowText() {
  const QString shown = QString::fromStdString(text_);
  if (edit_->text() != shown) edit_->setText(shown);
}

void TEdit::Changed() {
  GuardedCall(this, [this] {
    if (OnChange) OnChange(this);
  });
}

}  // namespace ketra::forms

/*
 * Shows text through a QLabel whose size is refitted after a caption or bounds change, so the text
 * decides the size and the caller only the position.
 */
#include "forms/label.h"

#include <QLabel>

#include "classes/synchronize.h"

namespace ketra::forms {

namespace {

QLabel* NewLabel(QWidget* parent) {
  auto* label = new QLabel(parent);  // owned by `parent`
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setContentsMargins(0, 0, 0, 0);
  // QLabel's default guesses the format; plain text shows a caption such as "<b>" as typed.
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

}  // namespace

TLabel::TLabel(std::string name, QWidget* parent) : TLabel(std::move(name), NewLabel(parent)) {}

TLabel::TLabel(std::string name, QLabel* label) : TControl(std::move(name), label), label_(label) {}

std::string TLabel::Caption() const { return label_->text().toStdString(); }

void TLabel::SetCaption(const std::string& caption) {
  KETRA_ASSERT_MAIN_THREAD();
  label_->setText(QString::fromStdString(caption));
  FitText();
}

void TLabel::SetBounds(int left, int top, int width, int height) {
  // The base call comes first: FitText then replaces the size it was given.
  TControl::SetBounds(left, top, width, height);
  FitText();
}

void TLabel::FitText() {
  label_->resize(label_->sizeHint());
}

}  // namespace ketra::forms

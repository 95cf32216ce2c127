/*
 * Builds a window and its controls from a description. The constructor styles the window, creates
 * the controls as its children, places them, and finally links their widgets in tab order.
 * Handlers come later: a derived class calls BindHandlers once the controls exist, and it looks
 * them up by name through FindControl. The window owns the widgets while controls_ owns the
 * objects fronting them.
 */
#include "forms/form.h"

#include <QFont>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <set>

#include "classes/synchronize.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "forms/form_window.h"
#include "forms/label.h"
#include "forms/qt_colors.h"

namespace ketra::forms {

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::unique_ptr<TControl> MakeControl(const TControlDescription& d, QWidget* parent) {
  const std::string name(d.Name);
  const std::string text(d.Text);
  switch (d.Kind) {
    case TControlKind::Label: {
      auto label = std::make_unique<TLabel>(name, parent);
      label->SetCaption(text);
      return label;
    }
    case TControlKind::Edit: {
      auto edit = std::make_unique<TEdit>(name, parent);
      // OnChange is still unassigned here, so setting the initial text notifies nobody.
      edit->SetText(text);
      edit->FlushDisplay();  // the form's first paint shows it
      return edit;
    }
    case TControlKind::Button: {
      auto button = std::make_unique<TButton>(name, parent);
      button->SetCaption(text);
      return button;
    }
  }
  // Reached only when Kind holds a value that none of the cases handles, since each case returns.
  throw classes::Exception("Unknown kind of control: " + name);
}

}  // namespace

TForm::TForm(const TFormDescription& description)
    : name_(description.Name),
      description_(description),
      window_(std::make_unique<TFormWindow>(
          [this] {
            // Tested when the window closes, not when the form is built, because the application
            // assigns onClosed_ only after construction.
            if (onClosed_) onClosed_();
          },
          QSize(description.Width, description.Height))) {
  window_->setObjectName(ToQString(description.Name));
  window_->setWindowTitle(ToQString(description.Caption));
  window_->move(description.Left, description.Top);

  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, ToQColor(description.Color));
  palette.setColor(QPalette::WindowText, ToQColor(description.Font.Color));
  window_->setPalette(palette);
  window_->setAutoFillBackground(true);

  QFont font(ToQString(description.Font.Name));
  font.setPixelSize(description.Font.PixelHeight);
  window_->setFont(font);

  for (const TControlDescription& d : description.Controls) {
    auto control = MakeControl(d, window_.get());
    control->SetBounds(d.Left, d.Top, d.Width, d.Height);
    control->SetTabOrder(d.TabOrder);
    controls_.push_back(std::move(control));
  }
  const std::vector<TControl*> chain = TabOrderList();
  // Qt takes the order in pairs, each call placing the second widget after the first, so the pairs
  // must run front to back: A, B, C gives (A, B), then (B, C). With fewer than two controls the
  // loop does nothing.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(chain[i - 1]->Widget(), chain[i]->Widget());
  }
}

TForm::~TForm() = default;

std::string TForm::Caption() const { return window_->windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) {
  window_->setWindowTitle(QString::fromStdString(caption));
}

int TForm::Left() const { return window_->frameGeometry().x(); }
int TForm::Top() const { return window_->frameGeometry().y(); }
int TForm::Width() const { return window_->frameGeometry().width(); }
int TForm::Height() const { return window_->frameGeometry().height(); }

void TForm::Show() {
  KETRA_ASSERT_MAIN_THREAD();
  window_->show();
  // The first control in tab order has the focus when the form comes up.
  const std::vector<TControl*> chain = TabOrderList();
  // A window that already has a focus widget keeps it, so showing the form again does not move the
  // user back to the first control.
  if (window_->focusWidget() == nullptr && !chain.empty()) chain.front()->SetFocus();
}

void TForm::Close() {
  KETRA_ASSERT_MAIN_THREAD();
  window_->close();
}

bool TForm::Visible() const { return window_->isVisible(); }

TControl* TForm::FindControl(std::string_view name) const {
  // With duplicate names the first control in description order wins; an unknown name gives null,
  // which callers must check.
  for (const auto& control : controls_) {
    if (control->Name() == name) return control.get();
  }
  return nullptr;
}

std::vector<TControl*> TForm::TabOrderList() const {
  std::vector<TControl*> chain;
  for (const auto& control : controls_) {
    if (control->TabOrder() != kNoTabOrder) chain.push_back(control.get());
  }
  // The sort is stable so that equal positions keep the description's order: A at 1, B at 0 and C
  // at 1 come out as B, A, C.
  std::stable_sort(chain.begin(), chain.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  return chain;
}

QWidget* TForm::Window() const { return window_.get(); }

void TForm::BindHandlers(std::initializer_list<TNamedHandler> handlers) {
  // Collects the handlers that found a control, for the check in the second loop. One handler may
  // serve several buttons and is then held once. The views refer to the caller's names, which
  // outlast this call.
  std::set<std::string_view> used;
  for (const TControlDescription& d : description_.Controls) {
    if (d.OnClick.empty()) continue;
    const auto handler = std::find_if(handlers.begin(), handlers.end(),
                                      [&](const TNamedHandler& h) { return h.Name == d.OnClick; });
    if (handler == handlers.end()) {
      // Buttons earlier in the description have already been given their handlers when this
      // throws; they are not unbound.
      throw classes::Exception(name_ + " has no handler " + std::string(d.OnClick) + " for " +
                               std::string(d.Name));
    }
    // The cast yields null for a control of another kind and also when FindControl returns null,
    // so the one test below covers both.
    auto* button = dynamic_cast<TButton*>(FindControl(d.Name));
    if (button == nullptr) {
      throw classes::Exception(std::string(d.Name) + " of " + name_ + " takes no clicks");
    }
    button->OnClick = handler->Handler;
    used.insert(handler->Name);
  }
  for (const TNamedHandler& h : handlers) {
    if (!used.contains(h.Name)) {
      throw classes::Exception(std::string(h.Name) + " is bound to no control of " + name_);
    }
  }
}

void TForm::ThrowNoSuchControl(std::string_view name) const {
  // Control<T> ends here both when the name is unknown and when the control is not a T, so the
  // message covers either case.
  throw classes::Exception(name_ + " has no control " + std::string(name) + " of that kind");
}

}  // namespace ketra::forms

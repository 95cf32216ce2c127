// A top-level window built from a TFormDescription. The form owns its window and its controls;
// a form class derived from TForm binds its fields to the controls by name (Control<T>) and its
// handlers to the OnClick names of the description (BindHandlers), so the layout stays data.
// A form lives on the main thread. Closing the application's main form ends Application.Run: the
// application gives its main form that action, so a form needs nothing of the application.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes/exception.h"
#include "classes/object.h"
#include "forms/form_description.h"

class QWidget;

namespace ketra::forms {

class TApplication;
class TControl;
class TFormWindow;

class TForm : public classes::TObject {
 public:
  explicit TForm(const TFormDescription& description);
  ~TForm() override;

  const std::string& Name() const { return name_; }
  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // The outer bounds (frame included, as far as the window system tells us its frame).
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;

  void Show();
  void Close();  // as the user closing the window
  bool Visible() const;

  TControl* FindControl(std::string_view name) const;

  // The control called `name`, which must be a T: a form class binds its fields with this.
  template <class T>
  T& Control(std::string_view name) const {
    auto* control = dynamic_cast<T*>(FindControl(name));
    if (control == nullptr) ThrowNoSuchControl(name);
    return *control;
  }

  // The focusable controls in tab order.
  std::vector<TControl*> TabOrderList() const;

  // The window, for the application and for tests that look at it as a user would.
  QWidget* Window() const;

 protected:
  struct TNamedHandler {
    std::string_view Name;
    classes::TNotifyEvent Handler;
  };
  // Gives every control whose description names an OnClick handler that handler. Throws if
  // the description names a handler missing here, or a handler is given that nothing names.
  void BindHandlers(std::initializer_list<TNamedHandler> handlers);

 private:
  friend class TApplication;  // gives its main form onClosed_
  [[noreturn]] void ThrowNoSuchControl(std::string_view name) const;

  std::string name_;
  std::function<void()> onClosed_;  // run when the window closes; empty but for the main form
  TFormDescription description_;  // kept for BindHandlers; its texts are static data
  // Destroyed after the window, whose widgets their controls point into.
  std::vector<std::unique_ptr<TControl>> controls_;
  std::unique_ptr<TFormWindow> window_;
};

}  // namespace ketra::forms

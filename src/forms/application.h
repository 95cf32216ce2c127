// The application object: the Qt application, the forms it owns, the main message loop and the
// default error handling. One exists at a time, reachable as the global Application while it
// lives; it and everything it owns belong to the main thread.
//
// The main thread also serves the class layer's Synchronize requests from its event loop: a
// socket notifier watches the class layer's wake-up descriptor and runs CheckSynchronize when a
// request arrives, so a worker waiting in Synchronize is served without any polling timer, also
// while a message box is up.
//
// Errors: a handler that throws reaches HandleException, which calls OnException if assigned and
// else ShowException, a message box with the exception's message.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/object.h"

class QApplication;
class QSocketNotifier;

namespace ketra::forms {

class TForm;

using TExceptionEvent = std::function<void(classes::TObject* Sender, const std::exception& E)>;

class TApplication : public classes::TObject {
 public:
  // Creates the Qt application on the calling thread, which becomes the main thread.
  // `argc` and `argv` must outlive the object, as Qt requires.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // The classic look: Qt's "Windows" style and the classic palette.
  void Initialize();

  // Creates a form of class T (constructed from `args`) owned by the application and stores it
  // in `reference`; the first form created becomes the main form.
  template <class T, class... A>
  void CreateForm(T*& reference, A&&... args) {
    auto form = classes::CreateOwned<T>(std::forward<A>(args)...);
    reference = form.get();
    AddForm(classes::TOwned<TForm>(form.release()));
  }

  // Shows the main form (unless ShowMainForm is off) and runs the main loop until the main
  // form is closed or Terminate is called.
  void Run();
  // Ends Run's loop; before Run it makes Run return at once.
  void Terminate();

  TForm* MainForm() const { return mainForm_; }
  bool ShowMainForm = true;

  // The program's name as the user sees it in titles: the program file's name.
  std::string Title() const;

  // The icon of every window that has none of its own, from an XPM image.
  void SetIcon(const char* const* xpm);

  // Call only inside a catch block (GuardedCall does): OnException if assigned, else
  // ShowException. Never throws.
  void HandleException(classes::TObject* Sender) noexcept;
  // A modal message box with the exception's message.
  void ShowException(const std::exception& E);

  TExceptionEvent OnException;

 private:
  void AddForm(classes::TOwned<TForm> form);
  void ServeSynchronize();

  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<QSocketNotifier> synchronizeNotifier_;
  std::vector<classes::TOwned<TForm>> forms_;  // in creation order; freed before qt_
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The application while one exists, else null. Main thread only.
extern TApplication* Application;

}  // namespace ketra::forms

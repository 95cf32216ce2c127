/*
 * Runs the program's Qt event loop and brings worker requests and handler errors into it. The
 * constructor has to come first, since it creates the Qt application and sets the global; forms
 * are added next, and Run then blocks until Terminate. HandleException rethrows the exception in
 * flight to learn its type, and falls back to standard error if displaying it fails.
 */
#include "forms/application.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>
#include <stdexcept>

#include "classes/synchronize.h"
#include "forms/form.h"
#include "forms/guarded_call.h"
#include "forms/qt_colors.h"

namespace ketra::forms {

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : qt_(std::make_unique<QApplication>(argc, argv)) {
  classes::SetMainThread();
  // The main form's closing ends the program, not the last window (a message box may be last).
  QApplication::setQuitOnLastWindowClosed(false);
  // Needs the Qt application to exist already, because a notifier registers with the thread's
  // event dispatcher.
  synchronizeNotifier_ =
      std::make_unique<QSocketNotifier>(classes::SynchronizeWakeFd(), QSocketNotifier::Read);
  QObject::connect(synchronizeNotifier_.get(), &QSocketNotifier::activated, qt_.get(),
                   [this] { ServeSynchronize(); });
  Application = this;
}

TApplication::~TApplication() {
  // Widgets must be gone before the QApplication, which qt_ frees after this body. Clearing here
  // also keeps Application set while the forms' destructors run.
  forms_.clear();
  synchronizeNotifier_.reset();
  Application = nullptr;
}

void TApplication::Initialize() {
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) {
    QApplication::setStyle(style);  // the application takes ownership
  }
  QApplication::setPalette(ClassicPalette());
}

void TApplication::AddForm(classes::TOwned<TForm> form) {
  if (mainForm_ == nullptr) {
    // A plain pointer beside the owning one in forms_. Only this first form gets the closing
    // action, so closing a later form leaves the loop running.
    mainForm_ = form.get();
    mainForm_->onClosed_ = [this] { Terminate(); };
  }
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  // A quit requested before exec starts would be lost, so the flag remembers it. It is not reset,
  // so Run after Terminate returns at once.
  if (terminated_) return;
  if (ShowMainForm && mainForm_ != nullptr) mainForm_->Show();
  QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

std::string TApplication::Title() const {
  return QCoreApplication::applicationName().toStdString();
}

void TApplication::SetIcon(const char* const* xpm) {
  QApplication::setWindowIcon(QIcon(QPixmap(xpm)));
}

void TApplication::HandleException(classes::TObject* Sender) noexcept {
  const auto report = [&](const std::exception& e) {
    try {
      if (OnException) {
        OnException(Sender, e);
      } else {
        ShowException(e);
      }
    } catch (...) {
      // The error display itself failed: standard error is all that is left.
      std::fprintf(stderr, "%s\n", e.what());
    }
  };
  try {
    // Rethrows the exception being handled; with none in flight this would call std::terminate.
    throw;
  } catch (const std::exception& e) {
    report(e);
  } catch (...) {
    report(std::runtime_error("Unknown exception"));
  }
}

void TApplication::ShowException(const std::exception& E) {
  QWidget* parent = QApplication::activeWindow();
  // With no active window, the box attaches to the main form only if that is on screen; otherwise
  // it has no parent.
  if (parent == nullptr && mainForm_ != nullptr && mainForm_->Visible()) {
    parent = mainForm_->Window();
  }
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title()),
                  QString::fromUtf8(E.what()), QMessageBox::Ok, parent);
  box.exec();
}

void TApplication::ServeSynchronize() {
  GuardedCall(this, [] { classes::CheckSynchronize(); });
}

void HandleCurrentException(classes::TObject* Sender) noexcept {
  // Before the application exists, or once its destructor has cleared the global, standard error
  // is the only place to report.
  if (Application != nullptr) {
    Application->HandleException(Sender);
    return;
  }
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

}  // namespace ketra::forms

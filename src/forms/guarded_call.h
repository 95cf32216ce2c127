// The wall between our code and Qt: Qt must never see a C++ exception, so every call from a Qt
// signal or notifier into a handler of ours runs inside GuardedCall, which hands anything thrown
// to the application's default error handling (a message box, or OnException if assigned).
#pragma once

#include <utility>

namespace ketra::classes {
class TObject;
}

namespace ketra::forms {

// Call only inside a catch block: passes the exception being handled to Application, or writes
// it to standard error when no application exists. Never throws.
void HandleCurrentException(classes::TObject* Sender) noexcept;

template <class F>
void GuardedCall(classes::TObject* Sender, F&& call) noexcept {
  try {
    std::forward<F>(call)();
  } catch (...) {
    HandleCurrentException(Sender);
  }
}

}  // namespace ketra::forms

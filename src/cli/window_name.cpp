/*
 * Turns a class name and title into a window handle through libketra, or into words that say why
 * there is none. The length check needs no lookup, so a command line can be refused before the
 * runtime folder is touched.
 */
#include "cli/window_name.h"

#include <ketra/ketra.h>

#include "cli/printable.h"
#include "cli/runtime_folder.h"

namespace ketra::cli {

std::optional<std::string> WindowNameProblem(const WindowByName& name) {
  for (const auto* part : {&name.className, &name.title}) {
    if (*part && (*part)->size() > KETRA_WINDOW_NAME_MAX) {
      return "--find and --title take at most " + std::to_string(KETRA_WINDOW_NAME_MAX) + " bytes";
    }
  }
  return std::nullopt;
}

FoundWindow FindWindowByName(const WindowByName& name) {
  FoundWindow found;
  // An absent name goes down as null, a given one as its text even if that is empty.
  const int error = ketra_find_window(name.className ? name.className->c_str() : nullptr,
                                      name.title ? name.title->c_str() : nullptr, 0, &found.hwnd);
  if (error == KETRA_OK) return found;
  // Any other error means the search itself failed, so noWindow stays false.
  if (error != KETRA_ERROR_INVALID_WINDOW_HANDLE) {
    found.problem = std::string("cannot look for the window: ") + ketra_strerror(error);
    return found;
  }
  found.noWindow = true;
  found.problem = "no window";
  if (name.className) found.problem += " of class \"" + Printable(*name.className) + '"';
  if (name.title) found.problem += " titled \"" + Printable(*name.title) + '"';
  found.problem += " in the runtime folder " + Printable(RuntimeFolder());
  return found;
}

}  // namespace ketra::cli

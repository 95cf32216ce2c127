/*
 * Turns the library's buffer-filling calls into strings.
 */
#include "cli/runtime_folder.h"

#include <ketra/ketra.h>

#include <algorithm>

namespace ketra::cli {

std::string RuntimeFolder() {
  std::string folder(256, '\0');
  std::size_t length = 0;
  if (ketra_get_runtime_folder(folder.data(), folder.size(), &length) != KETRA_OK) return "?";
  // The terminator needs a byte too: a length of 256 does not fit in 256 bytes, so the second call
  // gets 257.
  if (length >= folder.size()) {
    folder.resize(length + 1);
    if (ketra_get_runtime_folder(folder.data(), folder.size(), &length) != KETRA_OK) return "?";
  }
  // Bounded in case the second call reports a longer folder than the first.
  folder.resize(std::min(length, folder.size() - 1));
  return folder;
}

std::optional<std::string> RuntimeFolderProblem() {
  char problem[512] = "";
  const int error = ketra_check_runtime_folder(problem, sizeof problem);
  if (error == KETRA_OK) return std::nullopt;
  return std::string(problem[0] != '\0' ? problem : ketra_strerror(error));
}

}  // namespace ketra::cli

// The private folder that holds this user's window sockets.
#pragma once

#include <string>

namespace ketra::rt {

// The folder holding this user's window sockets: $KETRA_RUNTIME_DIR if set, else
// $XDG_RUNTIME_DIR/ketra, else /tmp/ketra-<uid>. Created private (0700) if missing.
// Returns false with words in `problem` if it is not a directory of our own closed to others.
bool CheckRuntimeDirectory(std::string* path, std::string* problem);

// The folder CheckRuntimeDirectory checks, as the environment names it now; touches nothing.
std::string RuntimeDirectoryPath();

}  // namespace ketra::rt

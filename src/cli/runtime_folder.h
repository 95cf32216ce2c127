// The runtime folder as the programs speak of it to people.
#pragma once

#include <optional>
#include <string>

namespace ketra::cli {

// The folder the windows are looked for in ("?" if it cannot be told), for words such as "no
// window has handle N in the runtime folder F": a client and a server started with different
// environments (XDG_RUNTIME_DIR set for one only, say) look in different folders.
std::string RuntimeFolder();

// Words for what is wrong with the folder (not ours, open to others, ...), or nothing if it can
// be used. A program checks it up front, so that such a folder is said in the library's own words
// rather than showing up later as a vague connection failure.
std::optional<std::string> RuntimeFolderProblem();

}  // namespace ketra::cli

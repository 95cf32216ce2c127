// Where ketra-send writes: results on `out`, errors and progress on `err`. Whether each is a
// terminal decides only the extras meant for people (the --list header, the progress line),
// never the format of results, which scripts read.
#pragma once

#include <ostream>

namespace ketra::client {

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool outIsTerminal = false;
  bool errIsTerminal = false;
};

}  // namespace ketra::client

// The system's words for an errno value ("Resource temporarily unavailable"), thread-safe.
#pragma once

#include <string>

namespace ketra::classes {

std::string ErrnoText(int errorNumber);

}  // namespace ketra::classes

// Carries out what the command line asked for and returns ketra-send's exit code.
// Results go to console.out, errors in words to console.err (see exit_codes.h for the codes).
#pragma once

#include "client/console.h"
#include "client/options.h"

namespace ketra::client {

int Run(const Options& options, const Console& console);

}  // namespace ketra::client

// One function per action of ketra-send; Run picks one after checking the runtime folder.
// Each returns the exit code and has written its results and errors itself.
#pragma once

#include "client/console.h"
#include "client/options.h"

namespace ketra::client {

int SendOrPostOne(const Options& options, const Console& console);
int SendOrPostSeries(const Options& options, const Console& console);
int Broadcast(const Options& options, const Console& console);
int ListWindows(const Console& console);
// --data: the file's bytes (or standard input's) as one data message; a file over the limit is
// refused in words before anything is sent.
int SendDataOne(const Options& options, const Console& console);

}  // namespace ketra::client

// ketra-bench-client as a child of the driver, and the records it prints (client_lines.h).
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clients/client_lines.h"
#include "driver/event_loop.h"

namespace ketra::bench {

// ketra-bench-client with `args`.
std::unique_ptr<EventLoopChild> StartClient(const std::vector<std::string>& args);

// Parsed records; throw std::runtime_error for any other line.
std::vector<RepLine> RepLines(const std::vector<std::string>& lines);
PostLine OnlyPostLine(const std::vector<std::string>& lines);

}  // namespace ketra::bench

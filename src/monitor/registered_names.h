// The names of registered messages (0xC000 to 0xFFFF), looked up through libketra as records
// show them, and kept: a number's name never changes once registered.
#pragma once

#include <cstdint>
#include <string_view>

namespace ketra::monitor {

// The name registered with `number`, or empty if none has it (yet: a number not found is asked
// again next time) or it cannot be looked up now. The view stays valid until the process
// exits. Any thread.
std::string_view RegisteredName(std::uint32_t number);

}  // namespace ketra::monitor

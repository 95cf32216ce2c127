// The names of the message numbers the runtime and the server know, for people reading traffic
// (ketra-monitor) and for the documentation's tables. One table: a name is added here only.
#pragma once

#include <span>
#include <string_view>

#include "runtime/base/types.h"

namespace ketra::rt {

struct MessageName {
  UINT number;
  std::string_view name;
};

// In number order.
std::span<const MessageName> KnownMessages();

// The name of `number`, or empty if the runtime has none for it.
std::string_view NameOf(UINT number);

}  // namespace ketra::rt

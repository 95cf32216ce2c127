// The names of the message numbers ketra-monitor shows: the ones libketra defines and the
// server's own client message. One table: a name is added here only (docs/protocol.md lists the
// same rows, which tests/runtime/protocol_page_test.cpp checks).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ketra::monitor {

struct MessageName {
  std::uint32_t number;
  std::string_view name;
};

// In number order.
std::span<const MessageName> KnownMessages();

// The name of `number` (a registered message's as registered), or empty if there is none for it.
std::string_view NameOf(std::uint32_t number);

}  // namespace ketra::monitor

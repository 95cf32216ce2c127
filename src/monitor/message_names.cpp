/*
 * Names message numbers from a fixed table first and from the registered names second, so a number
 * in the table keeps its table name whatever has been registered.
 */
#include "monitor/message_names.h"

#include <ketra/ketra.h>

#include <array>

#include "monitor/registered_names.h"

namespace ketra::monitor {

namespace {

// The server's client message: counted per channel by ketra-server's message thread.
constexpr std::uint32_t kServerClientMessage = 0x0800;

// Keep the rows in ascending number order: KnownMessages hands this array out as it stands.
constexpr std::array kKnown{
    MessageName{KETRA_WM_NULL, "WM_NULL"},
    MessageName{KETRA_WM_DESTROY, "WM_DESTROY"},
    MessageName{KETRA_WM_CLOSE, "WM_CLOSE"},
    MessageName{KETRA_WM_QUERYENDSESSION, "WM_QUERYENDSESSION"},
    MessageName{KETRA_WM_QUIT, "WM_QUIT"},
    MessageName{KETRA_WM_ENDSESSION, "WM_ENDSESSION"},
    MessageName{KETRA_WM_COPYDATA, "WM_COPYDATA"},
    MessageName{KETRA_WM_NCDESTROY, "WM_NCDESTROY"},
    MessageName{KETRA_WM_USER, "WM_USER"},
    MessageName{kServerClientMessage, "WM_CLIENT_MSG"},
};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const MessageName> KnownMessages() { return kKnown; }

std::string_view NameOf(std::uint32_t number) {
  for (const MessageName& m : kKnown) {
    if (m.number == number) return m.name;
  }
  return RegisteredName(number);
}

}  // namespace ketra::monitor

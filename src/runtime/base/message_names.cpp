/*
 * Holds the fixed table of known message numbers and finds names by scanning it from the front.
 * The table and its string literals are static, so the views and the span handed out stay valid.
 */
#include "runtime/base/message_names.h"

#include <array>

namespace ketra::rt {

namespace {

// The server's client message: counted per channel by ketra-server's message thread.
constexpr UINT kServerClientMessage = 0x0800;

// New entries go in by ascending number, the order KnownMessages promises; NameOf does not rely on
// it.
constexpr std::array kKnown{
    MessageName{WM_NULL, "WM_NULL"},
    MessageName{WM_DESTROY, "WM_DESTROY"},
    MessageName{WM_CLOSE, "WM_CLOSE"},
    MessageName{WM_QUERYENDSESSION, "WM_QUERYENDSESSION"},
    MessageName{WM_QUIT, "WM_QUIT"},
    MessageName{WM_ENDSESSION, "WM_ENDSESSION"},
    MessageName{WM_NCDESTROY, "WM_NCDESTROY"},
    MessageName{WM_USER, "WM_USER"},
    MessageName{kServerClientMessage, "WM_CLIENT_MSG"},
};

}  // namespace

std::span<const MessageName> KnownMessages() { return kKnown; }

std::string_view NameOf(UINT number) {
  for (const MessageName& m : kKnown) {
    if (m.number == number) return m.name;
  }
  return {};
}

}  // namespace ketra::rt

// The record a message handler receives: the window message's number and parameters, and the
// result that goes back to the sender. Result starts at 0, so a handler that does not set it
// answers 0.
#pragma once

#include "runtime/base/types.h"

namespace ketra::classes {

struct TMessage {
  rt::UINT Msg;
  rt::WPARAM WParam;
  rt::LPARAM LParam;
  rt::LRESULT Result = 0;
};

}  // namespace ketra::classes

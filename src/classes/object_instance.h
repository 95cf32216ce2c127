// The pool of window-procedure stubs that bind windows to object methods.
//
// A stub is a real, distinct function (one template instantiation per pool slot), so it can be
// installed as a window procedure, compared with DefWindowProc and looked up again from its
// address. MakeObjectInstance takes a free slot, stores the method in it and returns the slot's
// stub; the stub turns each call into a TMessage (Result 0), calls the method and returns Result.
// FreeObjectInstance empties the slot and gives it back. The pool is process-wide; taking and
// returning are safe from any thread. A stub must be returned only once no window calls it any
// more (set the window's procedure back to DefWindowProc first).
//
// Window procedures are pointer-sized (64 bits here) although the window long that holds one is
// 32 bits wide on the platform this models: the runtime's GetWindowLong returns LONG_PTR.
#pragma once

#include <cstddef>
#include <functional>

#include "classes/message.h"
#include "runtime/base/types.h"

namespace ketra::classes {

using TWndMethod = std::function<void(TMessage&)>;

// How many stubs exist; taking one more while all are in use raises Exception.
inline constexpr std::size_t kObjectInstanceCount = 4096;

rt::WNDPROC MakeObjectInstance(TWndMethod method);

// Returns a stub to the pool. Null is ignored; anything else not taken from the pool (or
// returned already) raises Exception.
void FreeObjectInstance(rt::WNDPROC stub);

}  // namespace ketra::classes

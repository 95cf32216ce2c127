// Hidden windows whose messages go to an object's method.
//
// AllocateHWnd takes a stub from the pool (object_instance.h), creates a hidden top-level window
// owned by the calling thread with that stub as its procedure, and returns the handle. Every
// message for the window then reaches the method as a TMessage on the owning thread, and the
// method's Result is what the sender gets back.
#pragma once

#include <string_view>

#include "classes/object_instance.h"
#include "runtime/base/types.h"

namespace ketra::classes {

// Raises Exception when no stub is free, EOSError when the window cannot be created (the stub
// is given back then). The window's class name is `className` (empty by default), by which other
// processes find it.
rt::HWND AllocateHWnd(TWndMethod method, std::string_view className = {});

// Owner thread only. Destroys the window and then returns its stub to the pool; the messages of
// the destruction still reach the method.
void DeallocateHWnd(rt::HWND wnd);

}  // namespace ketra::classes

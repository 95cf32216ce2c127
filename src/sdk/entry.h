// What every exported function of libketra does at its edge: no C++ exception crosses into the
// caller's C code, and the error number it returns is also kept as the thread's last error. That
// is the runtime's slot (rt::GetLastError), the only one: the runtime's own failures land there
// too, and each entry point's Finish overwrites them with its result.
#pragma once

#include <cstdint>

#include "runtime/base/errors.h"

// The only symbols libketra exports; the version script libketra.sym lists the same names.
#define KETRA_EXPORT extern "C" __attribute__((visibility("default")))

namespace ketra::sdk {

// Stores `code` as the calling thread's last error (rt::SetLastError) and returns it.
int Finish(int code) noexcept;

// The error number for the exception being handled; call only inside a catch block.
int CodeOfCurrentException() noexcept;

// The runtime's last error, as the C API's number.
inline int RuntimeError() { return static_cast<int>(rt::GetLastError()); }

inline int Code(rt::DWORD error) { return static_cast<int>(error); }

// Runs one entry point's body: its result, or the number for whatever it threw, becomes the
// return value and the thread's last error.
template <class Body>
int Guarded(Body&& body) noexcept {
  try {
    return Finish(body());
  } catch (...) {
    return Finish(CodeOfCurrentException());
  }
}

}  // namespace ketra::sdk

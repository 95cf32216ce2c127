// The library's own version, compiled in from <ketra/numbers.h>: a program built against another
// header reads here which library it runs with.
#include "ketra/ketra.h"
#include "sdk/entry.h"

static_assert(KETRA_VERSION_MINOR < 1000 && KETRA_VERSION_PATCH < 1000, "ketra_version packs each part in three digits");

KETRA_EXPORT int ketra_version(void) {
  return KETRA_VERSION_MAJOR * 1000000 + KETRA_VERSION_MINOR * 1000 + KETRA_VERSION_PATCH;
}

// Registered messages at the C boundary: a name's number, a number's name, and the table's check
// in words. The rules and the table are the runtime's (runtime/transport/registered_messages.h).
#include <string>

#include "ketra/ketra.h"
#include "runtime/transport/registered_messages.h"
#include "sdk/entry.h"
#include "sdk/text_out.h"

namespace registered = ketra::rt::registered;
namespace sdk = ketra::sdk;

KETRA_EXPORT int ketra_register_message(const char* name, uint32_t* msg) {
  return sdk::Guarded([&] {
    // Both pointers are checked before the table is touched, and *msg is written only once
    // Register has succeeded, so after an error the caller's variable keeps its old value.
    if (name == nullptr || msg == nullptr) return KETRA_ERROR_INVALID_PARAMETER;
    registered::Failure failure;
    ketra::rt::UINT number = 0;
    if (!registered::Register(name, &number, &failure)) return sdk::Code(failure.error);
    *msg = number;
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_registered_message_name(uint32_t msg, char* name, size_t capacity, size_t* length) {
  return sdk::Guarded([&] {
    // A null name is allowed with capacity 0, which asks for the length alone; CopyOut then
    // returns before it uses the pointer.
    if (length == nullptr || (name == nullptr && capacity > 0)) return KETRA_ERROR_INVALID_PARAMETER;
    registered::Failure failure;
    std::string found;
    if (!registered::NameOf(msg, &found, &failure)) return sdk::Code(failure.error);
    *length = found.size();
    // A 12-byte name with capacity 8 gives 7 bytes and a NUL, while *length is 12: a length of at
    // least capacity means the text was cut.
    sdk::CopyOut(found, name, capacity);
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_check_registered_messages(char* problem, size_t capacity) {
  return sdk::Guarded([&] {
    registered::Failure failure;
    if (registered::Check(&failure)) return KETRA_OK;
    if (problem != nullptr) sdk::CopyOut(failure.problem, problem, capacity);
    return sdk::Code(failure.error);
  });
}

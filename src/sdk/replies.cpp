// A procedure answering the message it handles early, and learning whether it was sent.
#include "ketra/ketra.h"
#include "runtime/replies.h"
#include "sdk/entry.h"

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

KETRA_EXPORT int ketra_reply_message(int64_t result, int* replied) {
  if (replied != nullptr) *replied = 0;
  return sdk::Guarded([&] {
    const bool released = rt::ReplyMessage(result);
    if (replied != nullptr) *replied = released ? 1 : 0;
    return KETRA_OK;
  });
}

KETRA_EXPORT int ketra_in_send_message(uint32_t* flags) {
  const rt::DWORD detail = rt::InSendMessageEx(nullptr);
  if (flags != nullptr) *flags = detail;
  return detail != rt::ISMEX_NOSEND ? 1 : 0;
}

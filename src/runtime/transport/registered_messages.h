// Registered messages: a number from 0xC000 to 0xFFFF given to a name, the same in every process
// of the user, for programs that agree on a message by its name rather than by a number.
//
// The numbers live in one append-only table file in the runtime folder, `registered-messages`:
// the n-th name written there (from 0) has the number 0xC000 + n, for as long as the file lasts.
// A process registers a name by taking an exclusive flock on the file, reading what others
// appended since it last looked, and appending the name if nobody has; two processes registering
// at once are thereby ordered by the lock, never given one number for two names. The file is
// never shrunk or removed by the runtime: a number once given stays that name's while the folder
// exists (it goes with the folder, e.g. when the session's $XDG_RUNTIME_DIR is removed at
// log-out). docs/protocol.md spells out the format, for clients in other languages.
//
// Names are 1 to 255 bytes without NUL, compared with ASCII letters folded to one case; every
// other byte (UTF-8 beyond ASCII included) is compared as it is, so "Ä" and "ä" are two names.
// The table keeps the spelling of the first registration.
//
// The file is read as untrusted input: anything that is not a table this code could have written
// (a bad header, an empty or cut record, a NUL in a name, one name twice, more than 16384 names)
// is refused in words and with ERROR_RUNTIME_UNAVAILABLE; nothing in it can make a process loop or
// read without bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/base/types.h"

namespace ketra::rt::registered {

inline constexpr UINT kFirst = KETRA_REGISTERED_MESSAGE_FIRST;
inline constexpr UINT kLast = KETRA_REGISTERED_MESSAGE_LAST;
inline constexpr std::size_t kCapacity = kLast - kFirst + 1;
inline constexpr std::size_t kNameMax = KETRA_REGISTERED_MESSAGE_NAME_MAX;

// The table's file name in the runtime folder, and the bytes it starts with.
inline constexpr std::string_view kTableName = "registered-messages";
inline constexpr std::string_view kMagic = "ketra registered messages 1\n";

// How long a call waits at most for another process's lock on the table, then ERROR_BUSY.
inline constexpr unsigned kLockWaitMs = 1000;

// What went wrong, for the caller's words: the error number, and for a table refused or a full
// range the sentence that names the file.
struct Failure {
  DWORD error = 0;
  std::string problem;
};

// The number of `name`, registering it if no process has yet. Blocks only on the table's lock
// (kLockWaitMs at most). Any thread. Errors: ERROR_INVALID_PARAMETER (empty, longer than
// kNameMax, or holding a NUL), ERROR_NOT_ENOUGH_QUOTA (all kCapacity numbers are taken),
// ERROR_BUSY, ERROR_RUNTIME_UNAVAILABLE (no usable folder, a table refused), and those of a
// failed system call (ERROR_TOO_MANY_OPEN_FILES, ERROR_NOT_ENOUGH_MEMORY).
bool Register(std::string_view name, UINT* number, Failure* failure);

// The name registered with `number`, spelt as first registered. Errors: ERROR_INVALID_PARAMETER
// (outside kFirst..kLast, or no name has it yet), and those of Register but the quota.
bool NameOf(UINT number, std::string* name, Failure* failure);

// Reads the whole table as Register would, to say what is wrong with it; true when it can be used
// (a table not made yet can). Errors: as NameOf.
bool Check(Failure* failure);

// The platform's call: the number, or 0 with the calling thread's last error set (left as it
// was on success). Never throws.
UINT RegisterWindowMessage(std::string_view name);

}  // namespace ketra::rt::registered

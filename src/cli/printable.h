// Text that comes from other programs (a program name) made safe for a terminal: a control byte
// must not move the cursor, ring the bell or start an escape sequence in the reader's terminal.
// Shared by ketra-send and ketra-monitor for every text (not JSON) output.
#pragma once

#include <string>
#include <string_view>

namespace ketra::cli {

// `text` with every byte that is not printable written as \xHH (lower-case hex) and a backslash
// as \\, so that an escaped name cannot pass for another one. Printable are ASCII 0x20-0x7E and
// whole UTF-8 characters from U+00A0 on; control bytes, DEL, C1 controls and bytes that are no
// valid UTF-8 are escaped.
std::string Printable(std::string_view text);

}  // namespace ketra::cli

// The wide titles and message names the W-form tests set, find and register, each with the UTF-8
// bytes the A forms must see for it, or the error that refuses it. A window owner in another
// process is told which one by its index, so both processes read this one table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <ketra/winmsg.h>

namespace ketra::test {

struct WideName {
  std::wstring wide;
  std::string utf8;   // what the A forms see; empty when refused
  DWORD setError;     // SetWindowTextW's and RegisterWindowMessageW's GetLastError (0: accepted)
  DWORD findError;    // FindWindowW's GetLastError when it finds nothing for this name
  const char* what;   // for failure messages
};

// Titles, accepted ones and refused ones.
const std::vector<WideName>& WideTitles();

// Names for RegisterWindowMessageW; refused ones last.
const std::vector<WideName>& WideMessageNames();

// The index in WideTitles() of the accepted title "e-acute, G clef, x" (2, 4 and 1 bytes of UTF-8).
std::size_t MixedWidthTitle();

}  // namespace ketra::test

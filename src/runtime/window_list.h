// Every live window of the user, in every process: who has them, for listings.
#pragma once

#include <string>
#include <vector>

#include "runtime/base/types.h"

namespace ketra::rt {

struct WindowInfo {
  HWND hwnd = 0;
  DWORD processId = 0;
  std::string program;  // the owning process's name, as the kernel knows it
  std::string className;
  std::string title;
};

// Every live window of this user, in handle order, message-only windows left out. Entries left by killed processes are
// recognised as dead and removed on the way. False with the error when this process cannot
// look (the folder cannot be read, out of descriptors): a local failure is never "no windows".
// A window too busy to be asked (full backlog) is listed with processId 0. Class and title come
// from the window's name file (window_text.h), empty when it is not to be trusted.
bool ListWindows(std::vector<WindowInfo>* out, DWORD* error);

}  // namespace ketra::rt

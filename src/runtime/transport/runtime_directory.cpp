// Finding and checking the private folder that holds the window sockets.
#include "runtime/transport/runtime_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sys/system.h"

namespace ketra::rt {

std::string RuntimeDirectoryPath() {
  if (const char* own = std::getenv("KETRA_RUNTIME_DIR"); own != nullptr && *own != '\0') return own;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
    return std::string(xdg) + "/ketra";
  }
  return "/tmp/ketra-" + std::to_string(sys::EffectiveUserId());
}

namespace {

// The folder must be a real directory (not a link), ours, and closed to group and others:
// anybody who can enter it could reach or impersonate our windows.
bool IsPrivate(const std::string& path, std::string* problem) {
  const auto status = sys::LinkStatus(path);
  if (!status) {
    *problem = "cannot inspect the runtime folder " + path + ": " + status.error().Text();
    return false;
  }
  const struct stat& st = *status;
  if (!S_ISDIR(st.st_mode)) {
    *problem = "the runtime folder " + path + " is not a directory (a link or a file is refused)";
    return false;
  }
  if (const uid_t self = sys::EffectiveUserId(); st.st_uid != self) {
    *problem = "the runtime folder " + path + " belongs to user id " + std::to_string(st.st_uid) +
               ", not to this user (" + std::to_string(self) + ")";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *problem = "the runtime folder " + path + " is open to other users (mode " + mode +
               "); it must be 0700";
    return false;
  }
  return true;
}

}  // namespace

bool CheckRuntimeDirectory(std::string* path, std::string* problem) {
  std::string dummy;
  if (problem == nullptr) problem = &dummy;
  const std::string p = RuntimeDirectoryPath();
  if (path != nullptr) *path = p;
  if (const auto made = sys::MakeDirectory(p, 0700); !made && made.error().code() != EEXIST) {
    *problem = "cannot create the runtime folder " + p + ": " + made.error().Text();
    return false;
  }
  return IsPrivate(p, problem);
}

}  // namespace ketra::rt

// Error numbers at the C boundary: the words for them, the per-thread last error (the runtime's
// slot), and the check of the runtime folder that lets a program say precisely what is wrong with it.
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "ketra/ketra.h"
#include "runtime/transport/handle_space.h"
#include "runtime/base/no_destructor.h"
#include "runtime/transport/runtime_directory.h"
#include "sdk/entry.h"
#include "sdk/text_out.h"

namespace ketra::sdk {

namespace {

// Strings that live as long as the process, so that ketra_strerror can hand out pointers.
struct ErrorWords {
  static constexpr rt::DWORD kCodes[] = {
      rt::ERROR_SUCCESS,           rt::ERROR_TOO_MANY_OPEN_FILES,   rt::ERROR_ACCESS_DENIED,
      rt::ERROR_NOT_ENOUGH_MEMORY, rt::ERROR_INVALID_PARAMETER,     rt::ERROR_INVALID_WINDOW_HANDLE,
      rt::ERROR_INVALID_THREAD_ID, rt::ERROR_TIMEOUT,               rt::ERROR_NOT_ENOUGH_QUOTA,
      rt::ERROR_RUNTIME_UNAVAILABLE, rt::ERROR_BUSY,               rt::ERROR_CANCELLED,
      rt::ERROR_MESSAGE_SYNC_ONLY, rt::ERROR_DATA_TOO_LARGE,
      // the porting header's own
      rt::ERROR_INSUFFICIENT_BUFFER, rt::ERROR_MOD_NOT_FOUND,     rt::ERROR_MR_MID_NOT_FOUND,
      rt::ERROR_INVALID_FLAGS,     rt::ERROR_CANNOT_FIND_WND_CLASS, rt::ERROR_CLASS_ALREADY_EXISTS,
      rt::ERROR_CLASS_DOES_NOT_EXIST, rt::ERROR_CLASS_HAS_WINDOWS, rt::ERROR_INVALID_INDEX,
      rt::ERROR_RESOURCE_LANG_NOT_FOUND, rt::ERROR_NO_UNICODE_TRANSLATION};
  static constexpr std::size_t kCount = sizeof(kCodes) / sizeof(kCodes[0]);
  std::string words[kCount];

  ErrorWords() {
    for (std::size_t i = 0; i < kCount; ++i) words[i] = rt::ErrorText(kCodes[i]);
  }

  const char* For(int error) {
    for (std::size_t i = 0; i < kCount; ++i) {
      if (static_cast<int>(kCodes[i]) == error) return words[i].c_str();
    }
    return Unknown(error);
  }

 private:
  // "error N" for a number without words, kept for the life of the process like the others
  // (std::map never moves its strings). Bounded, so that a caller asking for every number
  // cannot grow it without end.
  static constexpr std::size_t kMostUnknown = 4096;
  std::mutex unknownMu;
  std::map<int, std::string> unknown;  // guarded by unknownMu

  const char* Unknown(int error) {
    std::lock_guard lock(unknownMu);
    if (auto found = unknown.find(error); found != unknown.end()) return found->second.c_str();
    if (unknown.size() >= kMostUnknown) return "error (a number without words)";
    return unknown.emplace(error, "error " + std::to_string(error)).first->second.c_str();
  }
};

}  // namespace

int Finish(int code) noexcept {
  rt::SetLastError(static_cast<rt::DWORD>(code));
  return code;
}

int CodeOfCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return KETRA_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::system_error& e) {
    // std::thread and friends: a thread or a descriptor could not be had.
    return static_cast<int>(rt::ErrorFromSystem(sys::Error(e.code().value())));
  } catch (...) {
    return KETRA_ERROR_RUNTIME_UNAVAILABLE;
  }
}

}  // namespace ketra::sdk

namespace rt = ketra::rt;
namespace sdk = ketra::sdk;

KETRA_EXPORT const char* ketra_strerror(int error) {
  try {
    // Never destroyed: a thread still running at exit may ask for words.
    static rt::NoDestructor<sdk::ErrorWords> words;
    return words->For(error);
  } catch (...) {
    return "unknown error number (no memory for its words)";
  }
}

KETRA_EXPORT int ketra_get_last_error(void) { return static_cast<int>(rt::GetLastError()); }

KETRA_EXPORT void ketra_set_last_error(int error) { rt::SetLastError(static_cast<rt::DWORD>(error)); }

KETRA_EXPORT int ketra_check_runtime_folder(char* problem, size_t capacity) {
  return sdk::Guarded([&] {
    std::string words;
    if (rt::CheckRuntimeDirectory(nullptr, &words)) return KETRA_OK;
    if (problem != nullptr) sdk::CopyOut(words, problem, capacity);
    return KETRA_ERROR_RUNTIME_UNAVAILABLE;
  });
}

KETRA_EXPORT int ketra_get_runtime_folder(char* folder, size_t capacity, size_t* length) {
  return sdk::Guarded([&] {
    if (length == nullptr || (folder == nullptr && capacity > 0)) return KETRA_ERROR_INVALID_PARAMETER;
    // The folder this process uses once it has passed its check, else the one it would use now.
    const std::string* used = rt::handles::Folder(nullptr);
    const std::string path = used != nullptr ? *used : rt::RuntimeDirectoryPath();
    *length = path.size();
    sdk::CopyOut(path, folder, capacity);
    return KETRA_OK;
  });
}

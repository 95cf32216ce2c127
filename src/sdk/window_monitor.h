// One window watched through libketra: a connection to its `.post` socket that asked to watch it
// (a WATCH request), the REPLY to that request, and the records that arrive after it, handed to C
// as ketra_monitor_record. Used by one thread at a time (any), as ketra_monitor is.
//
// Attaching does not wait: Open connects and writes the request, and the REPLY is read like the
// records. An owner that never answers (a stopped or hung program) so holds up only its own
// monitor, until the bound given to Open. The first failure ends the watch and is kept, with its
// words, for every later call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ketra/ketra.h"
#include "runtime/wire/frame.h"
#include "runtime/base/types.h"
#include "sdk/sized_structs.h"
#include "sys/deadline.h"
#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::sdk {

class WindowMonitor {
 public:
  // Connects and asks to watch, the owner given `boundMs` to answer. Null with the error when the
  // window cannot be reached; a failure after connecting is kept for Read.
  static std::unique_ptr<WindowMonitor> Open(rt::HWND hwnd, std::uint32_t boundMs, rt::DWORD* error);

  WindowMonitor(rt::HWND hwnd, sys::UniqueFd fd, std::uint32_t boundMs);

  int fd() const { return fd_.get(); }
  bool attached() const { return attached_; }
  // KETRA_INFINITE once attached; 0 once the answer is late or the watch has failed.
  std::uint32_t WaitMs() const;
  // Empty until the watch fails.
  const std::string& problem() const { return problem_; }

  // At most records.size() records that have arrived, waiting until `wait` for the first.
  rt::DWORD Read(const sys::Deadline& wait, CallerArray<ketra_monitor_record> records, std::size_t* count);

 private:
  void SendWatch();
  rt::DWORD Fail(rt::DWORD code, std::string words);
  // What a failed call on the connection means: the window gone, or a failure in words.
  rt::DWORD FailAfter(const sys::Error& error, const char* doing);
  rt::DWORD Gone();
  // Takes the REPLY from the front of buf_ once it is whole.
  rt::DWORD TakeReply();
  std::size_t TakeRecords(CallerArray<ketra_monitor_record> records);
  std::string WindowWords() const;
  std::string NotAnswered(const char* what) const;

  const rt::HWND hwnd_;
  sys::UniqueFd fd_;
  const std::uint32_t boundMs_;
  const sys::Deadline replyDeadline_;
  bool attached_ = false;
  rt::DWORD failure_ = 0;
  std::string problem_;
  std::vector<std::uint8_t> buf_;  // what was read and is no whole record yet, or not handed out
};

}  // namespace ketra::sdk

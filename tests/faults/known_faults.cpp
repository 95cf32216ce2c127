#include "faults/known_faults.h"

#include <vector>

namespace ketra::test::faults {

namespace {

struct Known {
  const char* scenario;  // "" for any
  const char* site;      // "" for any
  const char* error;     // "" for any
  const char* detail;    // a piece of what the run reported
  const char* what;      // the fault, for the table
};

constexpr const char* kSendReportedAsNoWindow =
    "a failed send or receive on a live window's connection is reported as \"no window has handle\"";
constexpr const char* kFolderCheckCached =
    "a runtime folder check that fails once (handle_space.cpp's Folder, behind call_once) is kept "
    "for the life of the process, and the listing a broadcast walks then finds no window instead "
    "of reporting the folder unusable";
constexpr const char* kResentAfterLostReply =
    "a send whose reply cannot be read (ECONNRESET after the request went out) is sent again on a "
    "new connection, so the window runs it twice while the sender is told once";
constexpr const char* kMonitorReportsGone = "ketra-monitor reports a live window gone when a call on its connection fails";

const std::vector<Known> kKnown = {
    {"ketra-server --headless", "eventfd", "", "killed by signal 6",
     "the server aborts at start when its second eventfd fails"},
    {"", "alloc", "", "terminate called after throwing an instance of 'std::bad_alloc'",
     "std::bad_alloc escapes ThreadQueue::Close when a thread with a queue ends"},
    {"ketra-send --list", "", "", "the listing left out the live window",
     "a listing reports no windows when its own liveness check fails locally"},
    {"sdk list", "", "", "the listing succeeded without the live window",
     "a listing reports no windows when its own liveness check fails locally"},
    {"ketra-send --broadcast", "mkdir", "", "no window found while one is alive", kFolderCheckCached},
    {"ketra-send --broadcast", "lstat", "", "no window found while one is alive", kFolderCheckCached},
    {"ketra-send", "send", "", "a live window reported gone", kSendReportedAsNoWindow},
    {"ketra-send", "recv", "", "a live window reported gone", kSendReportedAsNoWindow},
    {"ketra-send --post", "send", "", "a live window reported gone", kSendReportedAsNoWindow},
    {"ketra-send --post", "recv", "", "a live window reported gone", kSendReportedAsNoWindow},
    {"ketra-send --broadcast", "send", "", "no window found while one is alive", kSendReportedAsNoWindow},
    {"ketra-send --broadcast", "recv", "", "no window found while one is alive", kSendReportedAsNoWindow},
    // Seen once the sending path retries on a new connection: the message runs twice.
    {"ketra-send", "recv", "ECONNRESET", "counted 2 times", kResentAfterLostReply},
    {"ketra-send --broadcast", "recv", "ECONNRESET", "counted 2 times", kResentAfterLostReply},
    {"ketra-monitor", "", "", "a live window reported gone", kMonitorReportsGone},
    {"", "getsockopt", "", "reported as access denied",
     "ENOBUFS or ENOMEM from getsockopt(SO_PEERCRED) on the client's side is reported as \"access denied\""},
    {"", "alloc", "", "ketra_window_destroy gave undocumented error 8",
     "a window whose removal meets an allocation failure is left half destroyed (dead, but its "
     "listener and names stay) and ketra_window_destroy says \"not enough memory\""},
    {"", "alloc", "", "descriptors and 0 threads left behind",
     "a window create or destroy that meets an allocation failure leaves a descriptor behind "
     "(create: in PostService::AddWindow, ConnectionServer::AddListener; destroy: the half "
     "destroyed window keeps its listener)"},
    {"", "alloc", "", "failed to register TLS destructor",
     "the first call on a thread aborts the process when glibc cannot allocate the entry that "
     "runs a thread_local's destructor (the thread's queue, channel cache and window bindings)"},
};

bool Matches(const char* wanted, const std::string& actual) { return *wanted == '\0' || actual == wanted; }

}  // namespace

std::string KnownFault(const std::string& scenario, const std::string& site, const std::string& error,
                       const std::string& detail) {
  for (const Known& k : kKnown) {
    if (Matches(k.scenario, scenario) && Matches(k.site, site) && Matches(k.error, error) &&
        detail.find(k.detail) != std::string::npos) {
      return k.what;
    }
  }
  return {};
}

}  // namespace ketra::test::faults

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

constexpr const char* kMonitorReportsGone = "ketra-monitor reports a live window gone when a call on its connection fails";

const std::vector<Known> kKnown = {
    {"ketra-monitor", "", "", "a live window reported gone", kMonitorReportsGone},
    {"", "alloc", "", "descriptors and 0 threads left behind",
     "a window create that meets an allocation failure leaves a descriptor behind"},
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

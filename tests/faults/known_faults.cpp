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

const std::vector<Known> kKnown = {
    // Empty: every fault the driver has found is mended. A fault found later and mended on
    // another branch waits here, with what it is, until its fix lands.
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

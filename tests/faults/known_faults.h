// Faults the driver has found that are being fixed elsewhere: a run that breaks a promise in one
// of these ways is counted as "known" instead of failing the driver. Remove an entry when its fix
// lands; the driver then holds the behaviour for good.
#pragma once

#include <string>

namespace ketra::test::faults {

// The known fault that explains a broken run, or empty. `site` is a system call's name or
// "alloc", `error` an errno name (empty for an allocation), `detail` what broke.
std::string KnownFault(const std::string& scenario, const std::string& site, const std::string& error,
                       const std::string& detail);

}  // namespace ketra::test::faults

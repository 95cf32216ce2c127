#include "sys/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sys/fault_point.h"
#include "sys/system.h"

namespace ketra::sys {

namespace {

// Without /proc: take them for real, for a moment.
Result<void> TakeAndGiveBack(int count) {
  std::vector<UniqueFd> taken;
  taken.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto fd = Open("/dev/null", O_RDONLY);
    if (!fd) return fd.error();
    taken.push_back(std::move(*fd));
  }
  return {};
}

}  // namespace

Result<rlim_t> DescriptorLimit() {
  rlimit limit{};
  if (fault::At(fault::Site::kLimit, [&] { return ::getrlimit(RLIMIT_NOFILE, &limit); }) != 0) return Error::FromErrno();
  return limit.rlim_cur;
}

Result<void> CheckSpareDescriptors(int count) {
  const auto limit = DescriptorLimit();
  if (!limit) return limit.error();
  if (*limit == RLIM_INFINITY) return {};
  // Counting the open ones leaves every descriptor free meanwhile for the process's other
  // threads, which taking them would not.
  DIR* dir = fault::At(fault::Site::kOpenDir, [] { return ::opendir("/proc/self/fd"); });
  if (dir == nullptr) {
    const Error error = Error::FromErrno();
    return error.IsOutOfDescriptors() ? Result<void>(error) : TakeAndGiveBack(count);
  }
  rlim_t open = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++open;
  }
  ::closedir(dir);
  if (open > 0) --open;  // the listing's own descriptor, closed again
  if (open + static_cast<rlim_t>(count) > *limit) return Error(EMFILE);
  return {};
}

}  // namespace ketra::sys

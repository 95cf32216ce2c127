// Room for descriptors under a lowered limit of this very process (restored afterwards).
#include "sys/descriptors.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>

namespace ketra::sys {
namespace {

class LoweredLimit {
 public:
  explicit LoweredLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~LoweredLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count - 1;  // without the listing's own
}

TEST(SpareDescriptors, CountsWhatIsLeftUnderTheLimit) {
  EXPECT_TRUE(CheckSpareDescriptors(8).ok());
  // A limit a few above what is open: that few fit, one more does not.
  const int open = OpenDescriptors();
  LoweredLimit limit(static_cast<rlim_t>(open + 4));
  ASSERT_TRUE(limit.ok());
  EXPECT_TRUE(CheckSpareDescriptors(3).ok());
  const auto tooMany = CheckSpareDescriptors(40);
  ASSERT_FALSE(tooMany.ok());
  EXPECT_EQ(tooMany.error().code(), EMFILE);
  EXPECT_TRUE(tooMany.error().IsOutOfDescriptors());
  EXPECT_EQ(tooMany.error().Text(), "Too many open files");
}

TEST(SpareDescriptors, TheLimitIsTheSoftOneInForceNow) {
  const int open = OpenDescriptors();
  LoweredLimit limit(static_cast<rlim_t>(open + 4));
  ASSERT_TRUE(limit.ok());
  const auto now = DescriptorLimit();
  ASSERT_TRUE(now.ok());
  EXPECT_EQ(*now, static_cast<rlim_t>(open + 4));
}

}  // namespace
}  // namespace ketra::sys

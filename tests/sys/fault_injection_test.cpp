// The fault-injection seam itself: the armed call fails with the chosen errno and no other does,
// a signal is retried by the wrapper as a real one would be, a transfer can be cut short, and the
// counts say what a run did.
#include "sys/fault_injection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "sys/system.h"
#include "sys/wake_fd.h"
#include "support/bounded_wait.h"

namespace ketra::sys {
namespace {

using test::Join;

using fault::Site;

// Disarms whatever a test armed, even when it fails half-way.
struct Armed {
  explicit Armed(const fault::Plan& plan) { fault::Arm(plan); }
  // Counts calls without failing one, for tests that only look at the numbers.
  Armed() { fault::StartCounting(); }
  ~Armed() { fault::Disarm(); }
};

// A site's value doubles as its index in the counts.
std::uint64_t CountOf(Site site) { return fault::CallCounts()[static_cast<std::size_t>(site)]; }

struct Pipe {
  UniqueFd in, out;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // pipe2 puts the read end first: bytes go into `in` and come out of `out`.
    out = UniqueFd(fds[0]);
    in = UniqueFd(fds[1]);
  }
};

TEST(FaultInjection, OnlyTheArmedCallOfTheArmedSiteFailsWithTheChosenError) {
  struct Case {
    const char* name;
    // Without a site, `nth` counts the calls of all sites together.
    std::optional<Site> site;
    std::uint64_t nth;
    int error;
    std::vector<bool> opensFail;  // of three opens of /dev/null, with a dup after each
  };
  // In the last case the calls run open, dup, open, so the third call is the second open. In the
  // dup case all three opens succeed and the first dup fails instead.
  const Case cases[] = {
      {"second open", Site::kOpen, 2, EMFILE, {false, true, false}},
      {"first open", Site::kOpen, 1, ENFILE, {true, false, false}},
      {"a dup only", Site::kDuplicate, 1, EMFILE, {false, false, false}},
      {"third call of any site: the second open", std::nullopt, 3, ENOMEM, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Armed armed({c.site, c.nth, c.error, false});
    for (std::size_t i = 0; i < c.opensFail.size(); ++i) {
      auto fd = Open("/dev/null", O_RDONLY);
      ASSERT_EQ(!fd.ok(), c.opensFail[i]) << "open " << i + 1;
      if (!fd.ok()) {
        EXPECT_EQ(fd.error().code(), c.error);
        // A failed open leaves nothing to duplicate, so this round makes no dup call.
        continue;
      }
      auto copy = Duplicate(fd->get());
      if (c.site == Site::kDuplicate && i == 0) {
        ASSERT_FALSE(copy.ok());
        EXPECT_EQ(copy.error().code(), c.error);
      } else {
        EXPECT_TRUE(copy.ok());
      }
    }
    // Without this, a plan that never fired could go unnoticed.
    EXPECT_TRUE(fault::Injected());
  }
}

TEST(FaultInjection, AnInjectedSignalIsRetriedAndAShortTransferMovesHalf) {
  Pipe pipe;
  const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    const Armed armed({Site::kWrite, 1, EINTR, false});
    const auto written = Write(pipe.in.get(), bytes);
    ASSERT_TRUE(written.ok()) << "EINTR must be retried, as for a real signal";
    EXPECT_EQ(*written, 8u);
    // The interrupted call and its retry both count, though the caller sees one write of 8 bytes.
    EXPECT_EQ(CountOf(Site::kWrite), 2u);
  }
  {
    // Reads the 8 bytes the block above left in the pipe, so the two blocks must keep this order.
    // The first read is cut to 4 of the 8 asked for; the second, no longer armed, gets the other
    // 4.
    const Armed armed({Site::kRead, 1, fault::kShortTransfer, false});
    std::uint8_t into[8] = {};
    const auto first = Read(pipe.out.get(), into);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, 4u);
    const auto rest = Read(pipe.out.get(), std::span(into).subspan(4));
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(*rest, 4u);
    // The last byte shows that the short read lost nothing: the second one went on at byte 5.
    EXPECT_EQ(into[7], 8);
  }
}

TEST(FaultInjection, AWakeFdWhoseCreationFailsSaysWhy) {
  const Armed armed({Site::kEventFd, 1, EMFILE, false});
  const auto wake = WakeFd::Create();
  ASSERT_FALSE(wake.ok());
  EXPECT_EQ(wake.error().code(), EMFILE);
  // The fault is spent after the first call, so a second creation under the same plan works.
  EXPECT_TRUE(WakeFd::Create().ok()) << "only the first one was armed";
}

TEST(FaultInjection, ArmedForTheCallingThreadOtherThreadsAreNeitherCountedNorFailed) {
  // The last field limits the plan to the thread that arms it, here the test's own.
  const Armed armed({Site::kOpen, 1, EMFILE, true});
  std::thread other([] { EXPECT_TRUE(Open("/dev/null", O_RDONLY).ok()); });
  Join(other, "the other thread's open");
  // Had the other thread's open been counted, it would have been call 1 and used up the fault, and
  // the open below would succeed.
  EXPECT_EQ(CountOf(Site::kOpen), 0u);
  EXPECT_FALSE(Open("/dev/null", O_RDONLY).ok());
}

TEST(FaultInjection, CountingFailsNothingAndDisarmedNothingIsCounted) {
  {
    const Armed counting;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Open("/dev/null", O_RDONLY).ok());
    EXPECT_EQ(CountOf(Site::kOpen), 3u);
    // The total equals the opens alone, so no other site was counted on the way.
    EXPECT_EQ(fault::TotalCalls(fault::CallCounts()), 3u);
    EXPECT_FALSE(fault::Injected());
  }
  EXPECT_TRUE(Open("/dev/null", O_RDONLY).ok());
  // The counts stay readable after disarming, and the fourth open has not raised them.
  EXPECT_EQ(CountOf(Site::kOpen), 3u);
}

TEST(FaultInjection, ThePlanOfTheEnvironmentIsReadOrRefusedInWords) {
  struct Case {
    const char* text;
    // "count" is valid yet yields no plan, so a missing plan alone does not mean a refusal; only a
    // non-empty problem does.
    bool plan;
    const char* problem;  // "" for none
  };
  const Case cases[] = {
      {"count", false, ""},
      {"send:3:EPIPE", true, ""},
      {"any:12:short", true, ""},
      {"sned:3:EPIPE", false, "no system call is named \"sned\""},
      {"send:0:EPIPE", false, "\"0\" is not a call number from 1 up"},
      {"send:3:EWHAT", false, "unknown error \"EWHAT\""},
      {"send", false, "not \"count\" nor SITE:N:ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const auto plan = fault::ParsePlan(c.text, &problem);
    EXPECT_EQ(plan.has_value(), c.plan);
    EXPECT_EQ(problem, c.problem);
  }
  std::string problem;
  const auto plan = fault::ParsePlan("send:3:EPIPE", &problem);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->site, Site::kSend);
  EXPECT_EQ(plan->nth, 3u);
  EXPECT_EQ(plan->error, EPIPE);
  // Each site must survive the trip to its name and back, which needs the names to be distinct and
  // the sites numbered from 0 without gaps.
  for (std::size_t i = 0; i < fault::kSiteCount; ++i) {
    EXPECT_EQ(fault::SiteNamed(fault::NameOf(static_cast<Site>(i))), static_cast<Site>(i));
  }
}

}  // namespace
}  // namespace ketra::sys

#include "figures/proc_stats.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "support/bounded_wait.h"

namespace ketra::bench {
namespace {

TEST(ProcStats, CpuTicksAreUtimePlusStimeWhateverTheName) {
  // Fields 14 and 15 hold 120 and 34; the name holds spaces and parentheses.
  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 120 34 0 0 20 0 1 0 99 1000 50";
  EXPECT_EQ(CpuTicksOfStat("42 (ketra-bench)" + tail), 154u);
  EXPECT_EQ(CpuTicksOfStat("42 (a b) (c)" + tail), 154u);
  EXPECT_EQ(CpuTicksOfStat("42 ())" + tail), 154u);
  EXPECT_FALSE(CpuTicksOfStat("42 (short) S 1 2 3"));
  EXPECT_FALSE(CpuTicksOfStat("no name at all"));
}

TEST(ProcStats, StatusNumberFindsTheKeyAtALineStart) {
  const std::string status =
      "Name:\tketra\nVmRSSX:\t1 kB\nVmRSS:\t  12345 kB\n"
      "voluntary_ctxt_switches:\t7\nnonvoluntary_ctxt_switches:\t3\n";
  EXPECT_EQ(StatusNumber(status, "VmRSS"), 12345u);
  EXPECT_EQ(StatusNumber(status, "voluntary_ctxt_switches"), 7u);
  EXPECT_EQ(StatusNumber(status, "nonvoluntary_ctxt_switches"), 3u);
  EXPECT_FALSE(StatusNumber(status, "VmHWM"));
  EXPECT_FALSE(StatusNumber(status, "Name"));  // not a number
}

// A thread that blocks on a pipe wakes (switches) at least once per byte it is handed.
TEST(ProcStats, ABlockedThreadsWakeUpsAreCounted) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  constexpr int kHandOvers = 20;
  std::promise<pid_t> tid;
  int back[2];
  ASSERT_EQ(::pipe(back), 0);
  std::thread reader([&] {
    tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
    char c;
    while (::read(fds[0], &c, 1) == 1 && ::write(back[1], &c, 1) == 1) {
    }
  });
  const pid_t readerTid = test::Await(tid.get_future(), "the reader's thread id");
  const auto before = ReadThreadActivity(::getpid(), readerTid);
  ASSERT_TRUE(before);
  test::WithinBound("the reader's hand-overs", [&] {
    for (int i = 0; i < kHandOvers; ++i) {
      char c = 'x';
      ASSERT_EQ(::write(fds[1], &c, 1), 1);
      ASSERT_EQ(::read(back[0], &c, 1), 1);  // the reader has it before the next one is written
    }
  });
  const auto after = ReadThreadActivity(::getpid(), readerTid);
  ::close(fds[1]);  // end of file: the reader ends
  test::Join(reader, "the reader's end");
  for (const int fd : {fds[0], back[0], back[1]}) ::close(fd);
  ASSERT_TRUE(after);
  EXPECT_GE(after->switches - before->switches, static_cast<std::uint64_t>(kHandOvers - 1));
  EXPECT_FALSE(ReadThreadActivity(::getpid(), readerTid));  // gone once joined
}

TEST(ProcStats, ResidentSetGrowsWithTouchedMemory) {
  const auto before = ResidentKib(::getpid());
  ASSERT_TRUE(before);
  std::vector<char> block(32u << 20);
  std::memset(block.data(), 1, block.size());
  const auto after = ResidentKib(::getpid());
  ASSERT_TRUE(after);
  EXPECT_GE(*after, *before + (24u << 10));  // most of the 32 MiB, in KiB
  EXPECT_EQ(block[block.size() / 2], 1);
}

}  // namespace
}  // namespace ketra::bench

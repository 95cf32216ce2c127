// Client messages and the two counts: real ketra-send processes send and post WM_CLIENT_MSG to
// the handle Create Msg Thread shows, and Edit1 / Edit2 show what the counts became.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "classes/simple_event.h"
#include "client_run.h"
#include "support/event_wait.h"
#include "forms/edit.h"
#include "runtime/window_messages.h"
#include "server_window_fixture.h"
#include "support/child_process.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

using ClientMessages = ServerWindowTest;

constexpr int kExitNoWindow = 3;

// "posted N in S s: ..., queued Q, refused F": Q.
std::uint64_t Queued(const std::string& summary) {
  std::smatch m;
  if (!std::regex_search(summary, m, std::regex("queued ([0-9]+), refused ([0-9]+)"))) {
    ADD_FAILURE() << "no post summary in: " << summary;
    return 0;
  }
  return std::stoull(m[1]);
}

TEST_F(ClientMessages, FirstChannelOneMessageShowsOneAndLeavesEdit2) {
  const rt::HWND hwnd = CreateMsgThread();
  const ClientResult reply = Message(hwnd, WM_CLIENT_MSG, 1);
  ASSERT_TRUE(reply.ended);
  EXPECT_EQ(reply.exitCode, 0) << reply.err;
  EXPECT_EQ(reply.out, "result 0\n");
  EXPECT_EQ(Edit1Text(), "1");
  EXPECT_EQ(Edit2Text(), "Edit2");
  EXPECT_EQ(MsgCount1, 1);
  EXPECT_EQ(MsgCount2, 0);
}

TEST_F(ClientMessages, ChannelTwoCountsInEdit2Only) {
  const rt::HWND hwnd = CreateMsgThread();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Message(hwnd, WM_CLIENT_MSG, 2).exitCode, 0);
    EXPECT_EQ(Edit2Text(), std::to_string(i));
  }
  EXPECT_EQ(Edit1Text(), "Edit1");
  EXPECT_EQ(MsgCount1, 0);
}

// The whole 32-bit WParam decides; anything but 1 and 2 changes nothing and is answered 0,
// sent or posted.
TEST_F(ClientMessages, OtherWParamsChangeNothing) {
  const rt::HWND hwnd = CreateMsgThread();
  const std::uint32_t wParams[] = {0,          3,          0xFFFFFFFFu, 0xFFFFFFFEu,
                                   0x80000001, 0x00010001, 0x00010002,  0x100};
  for (const bool post : {false, true}) {
    for (const std::uint32_t w : wParams) {
      SCOPED_TRACE(testing::Message() << "wParam " << w << (post ? " posted" : " sent"));
      const ClientResult reply = Message(hwnd, WM_CLIENT_MSG, w, 0, post);
      ASSERT_TRUE(reply.ended);
      EXPECT_EQ(reply.exitCode, 0) << reply.err;
      if (!post) {
        EXPECT_EQ(reply.out, "result 0\n");
      }
    }
  }
  // A channel-1 message after them all: had any of them counted, this would not show 1.
  EXPECT_EQ(Message(hwnd, WM_CLIENT_MSG, 1).exitCode, 0);
  EXPECT_EQ(Edit1Text(), "1");
  EXPECT_EQ(Edit2Text(), "Edit2");
  EXPECT_EQ(MsgCount2, 0);
}

TEST_F(ClientMessages, LParamHasNoInfluence) {
  const rt::HWND hwnd = CreateMsgThread();
  const std::int32_t lParams[] = {0, 1, 2, -1, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max()};
  int expected = 0;
  for (const std::int32_t l : lParams) {
    SCOPED_TRACE(l);
    const ClientResult reply = Message(hwnd, WM_CLIENT_MSG, 1, l);
    EXPECT_EQ(reply.out, "result 0\n") << reply.err;
    EXPECT_EQ(Edit1Text(), std::to_string(++expected));
  }
}

// Numbers above the low 16 bits do not matter: $10800 is WM_CLIENT_MSG to the handler table.
TEST_F(ClientMessages, HandlerIsFoundByTheLowSixteenBits) {
  const rt::HWND hwnd = CreateMsgThread();
  EXPECT_EQ(Message(hwnd, 0x00010800u, 1).exitCode, 0);
  EXPECT_EQ(Edit1Text(), "1");
}

TEST_F(ClientMessages, CountsGoOnAcrossFreeAndCreate) {
  const rt::HWND first = CreateMsgThread();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Message(first, WM_CLIENT_MSG, 1).exitCode, 0);
  FreeMsgThread();
  const rt::HWND second = CreateMsgThread();
  EXPECT_EQ(Edit1Text(), "3");
  EXPECT_EQ(Message(second, WM_CLIENT_MSG, 1).exitCode, 0);
  EXPECT_EQ(Edit1Text(), "4");
}

TEST_F(ClientMessages, MessageToAnEndedWorkerReachesNothingAndChangesNothing) {
  const rt::HWND hwnd = CreateMsgThread();
  EXPECT_EQ(Message(hwnd, WM_CLIENT_MSG, 2).exitCode, 0);
  FreeMsgThread();
  for (const bool post : {false, true}) {
    const ClientResult reply = Message(hwnd, WM_CLIENT_MSG, 1, 0, post);
    ASSERT_TRUE(reply.ended);
    EXPECT_EQ(reply.exitCode, kExitNoWindow) << reply.out << reply.err;
  }
  EXPECT_EQ(Edit1Text(), "Edit1");
  EXPECT_EQ(Edit2Text(), "1");
  EXPECT_EQ(MsgCount1, 0);
}

// Counts wrap from 2147483647 to -2147483648 without an error (the variables are the seam).
TEST_F(ClientMessages, CountsWrapAtTheTopOfTheirRange) {
  const rt::HWND hwnd = CreateMsgThread();
  struct Case {
    std::uint32_t channel;
    std::int32_t* count;
    forms::TEdit* box;
  };
  for (const Case c : {Case{1, &MsgCount1, SForm1->Edit1}, Case{2, &MsgCount2, SForm1->Edit2}}) {
    SCOPED_TRACE(c.channel);
    *c.count = std::numeric_limits<std::int32_t>::max() - 1;
    const char* shown[] = {"2147483647", "-2147483648", "-2147483647"};
    for (const char* text : shown) {
      EXPECT_EQ(Message(hwnd, WM_CLIENT_MSG, c.channel).exitCode, 0);
      EXPECT_EQ(c.box->Text(), text);
    }
    EXPECT_EQ(*c.count, std::numeric_limits<std::int32_t>::min() + 1);
  }
}

// A sending client gets its result only once the new count is in its box: while the box's
// update runs (the worker waiting in Synchronize) the client has no result yet, and when the
// client has its result, the box already shows the count.
TEST_F(ClientMessages, SenderGetsItsResultOnlyAfterTheBoxShowsTheCount) {
  const rt::HWND hwnd = CreateMsgThread();
  constexpr int kMessages = 20;
  std::atomic<int> shownInBox{0};  // mirrors Edit1 for the reader thread
  std::atomic<bool> resultSeenDuringUpdate{false};
  std::atomic<int> repliesSoFar{0};
  SForm1->Edit1->OnChange = [&](classes::TObject*) {
    if (repliesSoFar.load() >= std::stoi(SForm1->Edit1->Text())) resultSeenDuringUpdate = true;
    shownInBox = std::stoi(SForm1->Edit1->Text());
  };

  // Each reply is read on a thread of its own while the main thread serves the updates.
  std::vector<int> boxAtReply;
  classes::TSimpleEvent done;
  std::thread reader([&] {
    for (int i = 0; i < kMessages; ++i) {
      ChildProcess client(KETRA_SEND, {std::to_string(hwnd), "--msg", "2048", "--wparam", "1"},
                          {});
      const std::optional<std::string> line = client.ReadLine(In(kGenerous));
      boxAtReply.push_back(shownInBox.load());
      repliesSoFar = i + 1;
      if (line != "result 0") break;
    }
    done.SetEvent();
    WakeMainLoop();
  });
  const bool finished = WaitUntil([&] { return done.WaitFor(0) == classes::wrSignaled; });
  Join(reader, "the reader's end");
  ASSERT_TRUE(finished);
  ASSERT_EQ(boxAtReply.size(), static_cast<std::size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(boxAtReply[static_cast<std::size_t>(i)], i + 1);
  EXPECT_FALSE(resultSeenDuringUpdate);
  SForm1->Edit1->OnChange = nullptr;
}

// Clients at once, sending and posting on both channels: every message that was answered or
// queued is counted exactly once. Free Msg Thread at the end lets the worker take everything
// still queued before it ends, so the counts are final afterwards.
TEST_F(ClientMessages, ConcurrentClientsMixingSendsAndPostsEndWithExactCounts) {
  const rt::HWND hwnd = CreateMsgThread();
  constexpr int kPerClient = 400;
  struct Client {
    std::uint32_t channel;
    bool post;
    std::unique_ptr<ClientRun> run;
  };
  std::vector<Client> clients;
  for (int round = 0; round < 2; ++round) {
    for (const std::uint32_t channel : {1u, 2u}) {
      for (const bool post : {false, true}) {
        QStringList args{Handle(hwnd), "--msg", "2048", "--wparam", QString::number(channel),
                         "--count", QString::number(kPerClient)};
        if (post) args << "--post";
        clients.push_back({channel, post, std::make_unique<ClientRun>(args)});
      }
    }
  }
  std::int64_t expected[3] = {0, 0, 0};
  for (Client& c : clients) {
    ASSERT_TRUE(c.run->Wait());
    SCOPED_TRACE(c.run->Out() + c.run->Err());
    if (c.post) {
      EXPECT_TRUE(c.run->ExitCode() == 0 || c.run->ExitCode() == 4);  // 4: some refused
      expected[c.channel] += static_cast<std::int64_t>(Queued(c.run->Out()));
    } else {
      EXPECT_EQ(c.run->ExitCode(), 0);
      expected[c.channel] += kPerClient;
    }
  }
  FreeMsgThread();
  EXPECT_EQ(MsgCount1, expected[1]);
  EXPECT_EQ(MsgCount2, expected[2]);
  EXPECT_EQ(Edit1Text(), std::to_string(expected[1]));
  EXPECT_EQ(Edit2Text(), std::to_string(expected[2]));
  EXPECT_GE(expected[1], 2 * kPerClient);  // both sending clients at least
}

// Messages still queued when Free Msg Thread is clicked are counted while it waits for the
// worker: here the main thread is held (as a busy window would be) while clients post, so the
// worker waits in Synchronize and the queue fills to its quota. Free Msg Thread's WM_CLOSE is
// then refused for the full queue, and the worker must still end once it has taken the rest.
TEST_F(ClientMessages, MessagesQueuedWhileFreeWaitsAreCountedAndFreeCompletes) {
  const rt::HWND hwnd = CreateMsgThread();
  std::int64_t queued = 0;
  // RunToEnd blocks this thread: no update runs until Free Msg Thread waits.
  for (const int count : {10'100, 50}) {
    const Finished client = RunToEnd(
        KETRA_SEND,
        {std::to_string(hwnd), "--msg", "2048", "--wparam", "1", "--post", "--count",
         std::to_string(count)},
        {}, In(kGenerous));
    EXPECT_EQ(client.exitCode, 4) << client.out << client.err;  // some refused: queue full
    queued += static_cast<std::int64_t>(Queued(client.out));
  }
  EXPECT_GE(queued, 10'000);
  EXPECT_EQ(MsgCount1, 0);
  FreeMsgThread();
  EXPECT_EQ(WMThread, nullptr);
  EXPECT_EQ(MsgCount1, queued);
  EXPECT_EQ(Edit1Text(), std::to_string(queued));
  EXPECT_FALSE(rt::IsWindow(hwnd));
}

// A client sending while Free Msg Thread runs: each message it got a result for was counted,
// none that failed was, and it ends instead of hanging.
TEST_F(ClientMessages, SendsRacingFreeAreCountedExactlyWhenAnswered) {
  const rt::HWND hwnd = CreateMsgThread();
  ClientRun client({Handle(hwnd), "--msg", "2048", "--wparam", "2", "--count", "1000000"});
  ASSERT_TRUE(WaitUntil([] { return MsgCount2 >= 50; }));
  FreeMsgThread();
  ASSERT_TRUE(client.Wait());
  EXPECT_EQ(client.ExitCode(), kExitNoWindow) << client.Err();
  std::smatch m;
  const std::string err = client.Err();
  ASSERT_TRUE(std::regex_search(err, m, std::regex("stopped after ([0-9]+) of"))) << err;
  EXPECT_EQ(MsgCount2, std::stoll(m[1]));
  EXPECT_EQ(Edit2Text(), std::to_string(MsgCount2));
}

}  // namespace
}  // namespace ketra::test

// The pool of window-procedure stubs, called directly as the runtime would call them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "classes/exception.h"
#include "classes/object_instance.h"
#include "support/bounded_wait.h"

namespace ketra::classes {
using test::Join;
namespace {

// Returns every stub it holds when the test ends, however it ends.
class HeldStubs {
 public:
  HeldStubs() = default;
  // A copy would return the same stubs again, and a second return throws, which inside a
  // destructor ends the program.
  HeldStubs(const HeldStubs&) = delete;
  HeldStubs& operator=(const HeldStubs&) = delete;
  // The pool is shared by the whole process, so a stub kept past a failed assertion would make the
  // later tests that take every stub fail.
  ~HeldStubs() {
    for (rt::WNDPROC stub : stubs) FreeObjectInstance(stub);
  }
  std::vector<rt::WNDPROC> stubs;
};

TEST(ObjectInstanceTest, EachStubCallsItsOwnMethodWithTheMessageAndReturnsItsResult) {
  HeldStubs held;
  std::vector<std::string> calls;
  for (int i = 0; i < 3; ++i) {
    held.stubs.push_back(MakeObjectInstance([&calls, i](TMessage& message) {
      // Result is logged before it is set, so the expected "result 0" shows that each message
      // arrives with a zero result.
      calls.push_back(std::to_string(i) + ": " + std::to_string(message.Msg) + " " +
                      std::to_string(message.WParam) + " " + std::to_string(message.LParam) +
                      " result " + std::to_string(message.Result));
      message.Result = 100 + i;
    }));
  }
  EXPECT_EQ(held.stubs[1](7, 0x0800, 1, -1), 101);
  EXPECT_EQ(held.stubs[0](7, 0x0010, 0, 0), 100);
  // The extreme values show that nothing is cut or changes sign on the way. The lowest 32-bit
  // number is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(held.stubs[2](7, 0xFFFFFFFF, 0xFFFFFFFF, -2147483647 - 1), 102);
  EXPECT_EQ(calls, (std::vector<std::string>{"1: 2048 1 -1 result 0", "0: 16 0 0 result 0",
                                             "2: 4294967295 4294967295 -2147483648 result 0"}));
}

TEST(ObjectInstanceTest, AMethodThatSetsNoResultAnswersZero) {
  HeldStubs held;
  int calls = 0;
  held.stubs.push_back(MakeObjectInstance([&](TMessage&) { ++calls; }));
  EXPECT_EQ(held.stubs[0](1, 0x0800, 1, 0), 0);
  EXPECT_EQ(calls, 1);
}

TEST(ObjectInstanceTest, EveryStubOfTheWholePoolIsADistinctProcedureAndOneMoreRaises) {
  HeldStubs held;
  // No index equals -1, so a stub whose method never ran is told apart, slot 0 included.
  std::vector<int> calledWith(kObjectInstanceCount, -1);
  for (std::size_t i = 0; i < kObjectInstanceCount; ++i) {
    held.stubs.push_back(
        MakeObjectInstance([&calledWith, i](TMessage& m) { calledWith[i] = static_cast<int>(m.WParam); }));
  }
  const std::set<rt::WNDPROC> distinct(held.stubs.begin(), held.stubs.end());
  EXPECT_EQ(distinct.size(), kObjectInstanceCount);
  EXPECT_EQ(distinct.count(nullptr), 0u);

  try {
    MakeObjectInstance([](TMessage&) {});
    ADD_FAILURE() << "a stub was handed out beyond the pool";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "No window procedure stub is free: all 4096 are bound to windows");
  }

  // Every stub reaches its own slot's method, not a neighbour's.
  for (std::size_t i = 0; i < kObjectInstanceCount; ++i) {
    // The index travels as WParam and each method stores it in its own slot. If stub 3 reached the
    // method of stub 4, calledWith[4] would become 3 and calledWith[3] would stay -1.
    held.stubs[i](1, 0x0800, static_cast<rt::WPARAM>(i), 0);
  }
  for (std::size_t i = 0; i < kObjectInstanceCount; ++i) {
    ASSERT_EQ(calledWith[i], static_cast<int>(i)) << "stub " << i;
  }

  // One returned: exactly one can be taken again, and it is bound to the new method.
  const rt::WNDPROC returned = held.stubs.back();
  // Dropped from the holder before it is freed; otherwise the holder's destructor would return it
  // a second time.
  held.stubs.pop_back();
  FreeObjectInstance(returned);
  bool newMethodCalled = false;
  held.stubs.push_back(MakeObjectInstance([&](TMessage&) { newMethodCalled = true; }));
  held.stubs.back()(1, 0x0800, 0, 0);
  EXPECT_TRUE(newMethodCalled);
  // The one free stub has been taken again, so the pool must be exhausted once more.
  EXPECT_THROW(MakeObjectInstance([](TMessage&) {}), Exception);
}

// Has the right signature but does not come from the pool, so the type alone cannot tell it from a
// stub.
rt::LRESULT NotAStub(rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; }

TEST(ObjectInstanceTest, FreeIgnoresNullAndRefusesForeignProceduresAndSecondReturns) {
  EXPECT_NO_THROW(FreeObjectInstance(nullptr));
  EXPECT_THROW(FreeObjectInstance(&NotAStub), Exception);
  const rt::WNDPROC stub = MakeObjectInstance([](TMessage&) {});
  FreeObjectInstance(stub);
  EXPECT_THROW(FreeObjectInstance(stub), Exception);
}

TEST(ObjectInstanceTest, TwoThreadsTakeAndReturnConcurrently) {
  constexpr int kRounds = 20'000;
  // Each thread counts in its own variable, which is read only after both joins, so the counters
  // need no lock.
  auto churn = [](int thread, int* mismatches) {
    for (int round = 0; round < kRounds; ++round) {
      int seen = -1;
      const rt::WNDPROC stub = MakeObjectInstance([&seen, thread](TMessage&) { seen = thread; });
      stub(1, 0x0800, 0, 0);
      // If the stub ran the other thread's method, this round's seen would stay -1.
      if (seen != thread) ++*mismatches;
      FreeObjectInstance(stub);
    }
  };
  int mismatchesA = 0;
  int mismatchesB = 0;
  std::thread a(churn, 1, &mismatchesA);
  std::thread b(churn, 2, &mismatchesB);
  Join(a, "thread A's end");
  Join(b, "thread B's end");
  EXPECT_EQ(mismatchesA, 0);
  EXPECT_EQ(mismatchesB, 0);
}

TEST(ObjectInstanceTest, AStubTakenOnOneThreadIsReturnedOnAnother) {
  std::vector<rt::WNDPROC> taken;
  std::thread taker([&] {
    for (int i = 0; i < 100; ++i) taken.push_back(MakeObjectInstance([](TMessage& m) { m.Result = 5; }));
  });
  // The join orders the taker's writes to the vector before the giver reads it.
  Join(taker, "the taker's end");
  std::thread giver([&] {
    for (rt::WNDPROC stub : taken) {
      EXPECT_EQ(stub(1, 0x0800, 0, 0), 5);
      FreeObjectInstance(stub);
    }
  });
  Join(giver, "the giver's end");
  HeldStubs all;  // the whole pool is free again
  for (std::size_t i = 0; i < kObjectInstanceCount; ++i) {
    // If one of the 100 stubs had not come back, the last call here would throw and fail the test.
    all.stubs.push_back(MakeObjectInstance([](TMessage&) {}));
  }
}

}  // namespace
}  // namespace ketra::classes

// TObject: two-step creation, Free, and Dispatch through message tables.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "classes/object.h"
#include "runtime/base/types.h"

namespace ketra::classes {
namespace {

// Where handlers write what they saw; one per test object.
struct Trace {
  // Calls in the order they were made; comparing the whole vector also catches a handler that runs
  // twice.
  std::vector<std::string> calls;
};

class TBase : public TObject {
 public:
  explicit TBase(Trace& trace) : trace_(trace) {}

  // Logs the whole number, not its low 16 bits, and leaves Result alone, so messages that end here
  // are expected to answer 0.
  void DefaultHandler(TMessage& Message) override {
    trace_.calls.push_back("default " + std::to_string(Message.Msg));
  }

 protected:
  Trace& trace_;

 private:
  void WMClose(TMessage& Message) {
    trace_.calls.push_back("TBase::WMClose");
    Message.Result = 10;
  }
  // Sets no Result, unlike the handler of the same name in TDerived, so the answer as well as the
  // trace tells which one ran.
  void WMApp(TMessage&) { trace_.calls.push_back("TBase::WMApp"); }
  // Bound, but numbers with low 16 bits of $C000 and above are never looked up.
  void WMRegistered(TMessage&) { trace_.calls.push_back("TBase::WMRegistered"); }
  // Bound to $FFFF, the upper end of the range that is never looked up, as WMRegistered is to its
  // lower end.
  void WMTop(TMessage&) { trace_.calls.push_back("TBase::WMTop"); }

  // The second argument names the class whose table is searched when this one has no entry. The
  // handlers can stay private because the map is part of the class.
  KETRA_BEGIN_MESSAGE_MAP(TBase, TObject)
    KETRA_MESSAGE_HANDLER(rt::WM_CLOSE, WMClose)
    KETRA_MESSAGE_HANDLER(0x0800, WMApp)
    KETRA_MESSAGE_HANDLER(0xC000, WMRegistered)
    KETRA_MESSAGE_HANDLER(0xFFFF, WMTop)
  KETRA_END_MESSAGE_MAP()
};

class TDerived : public TBase {
 public:
  using TBase::TBase;

 private:
  // Not an override: TBase::WMApp is private and not virtual. This one wins for 0x0800 because the
  // table of TDerived is searched before that of TBase.
  void WMApp(TMessage& Message) {
    trace_.calls.push_back("TDerived::WMApp w=" + std::to_string(Message.WParam) +
                           " l=" + std::to_string(Message.LParam));
    Message.Result = -7;
  }
  // Bound to $BFFF, the highest number that is still looked up; one more and the message goes to
  // DefaultHandler.
  void WMLastPrivate(TMessage&) { trace_.calls.push_back("TDerived::WMLastPrivate"); }

  KETRA_BEGIN_MESSAGE_MAP(TDerived, TBase)
    KETRA_MESSAGE_HANDLER(0x0800, WMApp)
    KETRA_MESSAGE_HANDLER(0xBFFF, WMLastPrivate)
  KETRA_END_MESSAGE_MAP()
};

// No table of its own: everything comes from its ancestors.
class TGrandChild : public TDerived {
 public:
  using TDerived::TDerived;
};

// A class whose map is empty still reaches its ancestors' handlers.
class TEmptyMap : public TBase {
 public:
  using TBase::TBase;
  KETRA_BEGIN_MESSAGE_MAP(TEmptyMap, TBase)
  KETRA_END_MESSAGE_MAP()
};

// Test parameters are plain values and cannot carry a class, so each case names its class here and
// the test body creates the object.
enum class Kind { Base, Derived, GrandChild, EmptyMap };

struct DispatchCase {
  const char* name;
  Kind kind;
  rt::UINT msg;
  const char* expectedCall;
  // Result after Dispatch; 0 where the handler, or DefaultHandler, leaves it untouched.
  rt::LRESULT expectedResult;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, FindsTheHandlerOfTheLow16BitsOrFallsToDefaultHandler) {
  const DispatchCase& c = GetParam();
  Trace trace;
  // Owns the object through the base type, whichever class the case asks for. It is declared after
  // the trace, so the object goes first and its reference stays valid.
  TOwned<TBase> object;
  switch (c.kind) {
    case Kind::Base: object = CreateOwned<TBase>(trace); break;
    case Kind::Derived: object = CreateOwned<TDerived>(trace); break;
    case Kind::GrandChild: object = CreateOwned<TGrandChild>(trace); break;
    case Kind::EmptyMap: object = CreateOwned<TEmptyMap>(trace); break;
  }
  // WParam 3 and LParam -4 appear in the trace of TDerived::WMApp, which shows that both arrive,
  // sign included. Result is not given and starts at 0.
  TMessage message{c.msg, 3, -4};
  TObject& asRoot = *object;  // Dispatch is reached through the root class, as a stub would
  asRoot.Dispatch(message);

  EXPECT_EQ(trace.calls, std::vector<std::string>{c.expectedCall});
  EXPECT_EQ(message.Result, c.expectedResult);
  EXPECT_EQ(message.Msg, c.msg) << "Dispatch must hand on the whole number unchanged";
}

// Only the low 16 bits choose the handler: 0x00010010 leaves 0x0010, which is WM_CLOSE, while
// 0x0001C000 leaves 0xC000 and so falls to DefaultHandler, which sees the full 114688. The cases
// at 0xBFFF and 0xC000 sit on either side of the limit.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DispatchTest,
    ::testing::Values(
        DispatchCase{"OwnHandler", Kind::Base, 0x0800, "TBase::WMApp", 0},
        DispatchCase{"AncestorHandler", Kind::Derived, rt::WM_CLOSE, "TBase::WMClose", 10},
        DispatchCase{"OwnHandlerHidesAncestors", Kind::Derived, 0x0800, "TDerived::WMApp w=3 l=-4", -7},
        DispatchCase{"TwoLevelsUp", Kind::GrandChild, rt::WM_CLOSE, "TBase::WMClose", 10},
        DispatchCase{"InheritedTable", Kind::GrandChild, 0x0800, "TDerived::WMApp w=3 l=-4", -7},
        DispatchCase{"EmptyMapReachesAncestor", Kind::EmptyMap, 0x0800, "TBase::WMApp", 0},
        DispatchCase{"HighBitsIgnored", Kind::Derived, 0x00010010, "TBase::WMClose", 10},
        DispatchCase{"HighBitsIgnoredOwn", Kind::Derived, 0xABCD0800, "TDerived::WMApp w=3 l=-4", -7},
        DispatchCase{"LastBelowRegistered", Kind::Derived, 0xBFFF, "TDerived::WMLastPrivate", 0},
        DispatchCase{"Zero", Kind::Derived, 0, "default 0", 0},
        DispatchCase{"LowBitsZero", Kind::Derived, 0x00010000, "default 65536", 0},
        DispatchCase{"FirstRegisteredDespiteBinding", Kind::Derived, 0xC000, "default 49152", 0},
        DispatchCase{"LastRegisteredDespiteBinding", Kind::Base, 0xFFFF, "default 65535", 0},
        DispatchCase{"RegisteredWithHighBits", Kind::Base, 0x0001C000, "default 114688", 0},
        DispatchCase{"NoHandler", Kind::Derived, 0x0999, "default 2457", 0},
        DispatchCase{"HandlerOnlyInDescendant", Kind::Base, 0xBFFF, "default 49151", 0}),
    [](const ::testing::TestParamInfo<DispatchCase>& param) { return param.param.name; });

// With no table and no override in play, the message must come back with all four fields as they
// were.
TEST(ObjectTest, RootDefaultHandlerDoesNothing) {
  TOwned<TObject> object = CreateOwned<TObject>();
  TMessage message{rt::WM_CLOSE, 1, 2};
  object->Dispatch(message);
  EXPECT_EQ(message.Msg, rt::WM_CLOSE);
  EXPECT_EQ(message.WParam, 1u);
  EXPECT_EQ(message.LParam, 2);
  EXPECT_EQ(message.Result, 0);
}

// Records the order of construction, AfterConstruction, BeforeDestruction and destruction.
class TLifecycle : public TObject {
 public:
  TLifecycle(std::vector<std::string>& log, bool failAfterConstruction)
      : log_(log), failAfterConstruction_(failAfterConstruction) {
    // Set in the constructor body, after the initializer has put 0 there. A hook that ran before
    // this constructor was done could not log 42.
    fieldOfMostDerived_ = 42;
    log_.push_back("constructor");
  }
  ~TLifecycle() override { log_.push_back("destructor"); }

  void AfterConstruction() override {
    log_.push_back("after construction sees " + std::to_string(fieldOfMostDerived_));
    // Logs first and throws afterwards, so the log shows that the hook was reached even when
    // creation fails.
    if (failAfterConstruction_) throw std::runtime_error("refused");
  }
  void BeforeDestruction() override { log_.push_back("before destruction"); }

 private:
  // Held by reference, because the destructor still writes to it: the log has to outlive the
  // object.
  std::vector<std::string>& log_;
  bool failAfterConstruction_;
  int fieldOfMostDerived_ = 0;
};

TEST(ObjectTest, CreateRunsAfterConstructionOnTheWholeObjectAndFreeRunsBeforeDestruction) {
  std::vector<std::string> log;
  // Create hands back a plain pointer here, so the test must call Free itself, and the object must
  // not be used after that.
  TLifecycle* object = Create<TLifecycle>(log, false);
  EXPECT_EQ(log, (std::vector<std::string>{"constructor", "after construction sees 42"}));
  object->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"constructor", "after construction sees 42",
                                           "before destruction", "destructor"}));
}

TEST(ObjectTest, StaticCreateIsTheSameTwoStepCreation) {
  std::vector<std::string> log;
  // The owner is declared after the log and is destroyed before it, so the last two entries still
  // find a live vector; they come after the check below and are not part of it.
  TOwned<TLifecycle> object(TObject::Create<TLifecycle>(log, false));
  EXPECT_EQ(log, (std::vector<std::string>{"constructor", "after construction sees 42"}));
}

TEST(ObjectTest, AFailingAfterConstructionDestroysTheObjectAndRaises) {
  std::vector<std::string> log;
  EXPECT_THROW(Create<TLifecycle>(log, true), std::runtime_error);
  // There is no "before destruction" entry: an object whose AfterConstruction threw was never
  // complete, so only its destructor runs. The caller gets no pointer and has nothing to free.
  EXPECT_EQ(log, (std::vector<std::string>{"constructor", "after construction sees 42",
                                           "destructor"}));
}

}  // namespace
}  // namespace ketra::classes

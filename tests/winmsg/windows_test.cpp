// Window classes and windows of the porting header, as a ported program uses them: the creation
// messages, refused creations, the default procedure, subclassing, the values kept per window from
// any thread, the class table, a window's end with its thread, and who owns a window of another
// process (this program started again as that process).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <ketra/winmsg.h>

#include "support/bounded_wait.h"
#include "support/child_process.h"
#include "support/generous_bound.h"
#include "support/private_runtime_dir.h"

namespace {

using ketra::test::ChildProcess;
using ketra::test::In;
using ketra::test::kGenerous;

// The argument that turns this program into the window's owner. The test passes it to the child
// and main compares against it.
constexpr const char* kChild = "--window-owner-child";

// What the procedures saw, in order, from whichever thread ran them.
struct Seen {
  UINT msg;
  // Kept because a refused creation returns null, and the handle can then be learned only from the
  // messages.
  HWND hwnd;
};
std::mutex gSeenMu;
// Tests compare the whole sequence, so SetUp empties it first.
std::vector<Seen> gSeen;
// What WM_NCCREATE and WM_CREATE pointed to, copied during the call.
CREATESTRUCTA gCreate[2];
// Owned copies, with WM_NCCREATE at index 0 and WM_CREATE at 1. The name pointers inside gCreate
// may be stale after the call, so tests compare these strings and not those pointers.
std::string gCreateName[2];
std::string gCreateClass[2];
// The answers the recording procedure gives to the creation messages.
LRESULT gNcCreateAnswer = TRUE;
// With -1 creation is refused at its second step; 0 lets it go on.
LRESULT gCreateAnswer = 0;
// Whether the procedure destroys its window itself inside WM_CREATE (and answers 0).
bool gDestroyInCreate = false;

// The lock is held for the append alone. A procedure that destroys its window is entered again and
// records again, which would deadlock if the mutex were still held.
void Record(HWND hwnd, UINT msg) {
  std::lock_guard lock(gSeenMu);
  gSeen.push_back({msg, hwnd});
}

// Returns a copy taken under the lock, so the caller can compare it without holding anything.
std::vector<UINT> SeenMessages() {
  std::lock_guard lock(gSeenMu);
  std::vector<UINT> messages;
  for (const Seen& s : gSeen) messages.push_back(s.msg);
  return messages;
}

// Records every message; answers the creation messages as the test says, WM_USER with 100 + wParam.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Recorded before it is answered, so messages caused by the answer, such as WM_DESTROY inside
  // WM_CREATE, come after it in the list.
  Record(hwnd, msg);
  if (msg == WM_NCCREATE || msg == WM_CREATE) {
    const int at = msg == WM_NCCREATE ? 0 : 1;
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    gCreate[at] = *cs;
    gCreateName[at] = cs->lpszName != nullptr ? cs->lpszName : "(null)";
    // A class given by atom arrives as a number up to 0xFFFF and cannot be read as a string.
    gCreateClass[at] = reinterpret_cast<uintptr_t>(cs->lpszClass) > 0xFFFF ? cs->lpszClass : "(atom)";
    // DestroyWindow enters this procedure again for WM_DESTROY and WM_NCDESTROY before it returns.
    // The answer 0 then accepts a window that is already gone, and CreateWindow still has to
    // return null.
    if (msg == WM_CREATE && gDestroyInCreate) return DestroyWindow(hwnd) ? 0 : -1;
    return msg == WM_NCCREATE ? gNcCreateAnswer : gCreateAnswer;
  }
  // The answer carries wParam, so a test can tell which procedure answered and that the argument
  // arrived: 5 gives 105 here, while the subclass would give 205.
  if (msg == WM_USER) return 100 + static_cast<LRESULT>(wParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The subclass: WM_USER answered here with 200 + wParam, everything else passed on.
WNDPROC gPrevious = nullptr;
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return 200 + static_cast<LRESULT>(wParam);
  // gPrevious has to hold the replaced procedure before a message is passed on. The test stores it
  // from the result of SetWindowLongPtr, ahead of its first send.
  return CallWindowProc(gPrevious, hwnd, msg, wParam, lParam);
}

class WindowsTest : public testing::Test {
 protected:
  // Also called by hand for each row of the refusal test, so it resets all that a row may have
  // changed.
  void SetUp() override {
    std::lock_guard lock(gSeenMu);
    gSeen.clear();
    gNcCreateAnswer = TRUE;
    gCreateAnswer = 0;
    gDestroyInCreate = false;
  }

  // A class of the recording procedure named after the test, unregistered at its end.
  ATOM RegisterRecordingClass(const std::string& suffix = "") {
    // The test's own name keeps classes of different tests apart in the table that the whole
    // process shares.
    className_ = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = className_.c_str();
    const ATOM atom = RegisterClassEx(&wc);
    // Not an ASSERT, which would need a function returning void; the atom 0 goes back to the
    // caller.
    EXPECT_NE(atom, 0) << GetLastError();
    return atom;
  }
  void TearDown() override {
    // An empty name means there is nothing to remove: the test registered no recording class, or
    // unregistered it and cleared the name.
    if (!className_.empty()) UnregisterClass(className_.c_str(), GetModuleHandle(nullptr));
  }

  std::string className_;
};

TEST_F(WindowsTest, CreationSendsNcCreateThenCreateWithTheArgumentsAndDestructionEndsWithNcDestroy) {
  RegisterRecordingClass();
  int params = 0;
  const HWND hwnd = CreateWindowEx(WS_EX_TOOLWINDOW, className_.c_str(), "the title", WS_OVERLAPPEDWINDOW, 1, 2, 30,
                                   40, HWND_MESSAGE, nullptr, GetModuleHandle(nullptr), &params);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  for (int at = 0; at < 2; ++at) {
    SCOPED_TRACE(at == 0 ? "WM_NCCREATE" : "WM_CREATE");
    // Compared by address: the last argument of CreateWindowEx is handed through as it is.
    EXPECT_EQ(gCreate[at].lpCreateParams, &params);
    EXPECT_EQ(gCreate[at].hInstance, GetModuleHandle(nullptr));
    EXPECT_EQ(gCreate[at].hwndParent, HWND_MESSAGE);
    EXPECT_EQ(gCreateName[at], "the title");
    EXPECT_EQ(gCreateClass[at], className_);
    // The position and size were given as 1, 2, 30, 40, so x and cy check the first and the last
    // of the four.
    EXPECT_EQ(gCreate[at].x, 1);
    EXPECT_EQ(gCreate[at].cy, 40);
    EXPECT_EQ(static_cast<DWORD>(gCreate[at].style), WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(gCreate[at].dwExStyle, WS_EX_TOOLWINDOW);
  }
  // Published under the class's name and the title; its procedure answers sends.
  EXPECT_EQ(FindWindow(className_.c_str(), "the title"), hwnd);
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 5, 0), 105);
  EXPECT_TRUE(IsWindow(hwnd));

  ASSERT_TRUE(DestroyWindow(hwnd)) << GetLastError();
  // DestroyWindow has sent both of its messages by the time it returns, so the list is complete
  // without a message loop.
  EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_USER, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(hwnd));
}

struct Refusal {
  const char* name;
  LRESULT ncCreate;
  LRESULT create;
  bool destroyInCreate;
  // The sequence expected for this row. A refusal at WM_NCCREATE gets only WM_NCDESTROY, since
  // WM_CREATE was not sent; the later ones get WM_DESTROY before it.
  std::vector<UINT> messages;
};

TEST_F(WindowsTest, CreationRefusedOrUndoneByTheProcedureReturnsNullAndFreesTheWindow) {
  const Refusal refusals[] = {
      {"WM_NCCREATE answers FALSE", FALSE, 0, false, {WM_NCCREATE, WM_NCDESTROY}},
      {"WM_CREATE answers -1", TRUE, -1, false, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
      {"the window destroys itself in WM_CREATE", TRUE, 0, true, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // Comes before the row's answers are set, because it puts them back to their defaults.
    SetUp();
    RegisterRecordingClass();
    gNcCreateAnswer = r.ncCreate;
    gCreateAnswer = r.create;
    gDestroyInCreate = r.destroyInCreate;
    EXPECT_EQ(CreateWindow(className_.c_str(), "refused", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(SeenMessages(), r.messages);
    // CreateWindow gave no handle, so the one to check is taken from the first message recorded,
    // WM_NCCREATE.
    HWND made = nullptr;
    {
      std::lock_guard lock(gSeenMu);
      if (!gSeen.empty()) made = gSeen.front().hwnd;
    }
    EXPECT_FALSE(IsWindow(made));
    EXPECT_EQ(FindWindow(className_.c_str(), nullptr), nullptr);
    // Nothing of the window is left: its class has no windows.
    EXPECT_TRUE(UnregisterClass(className_.c_str(), nullptr)) << GetLastError();
    // The class is gone already, so TearDown has nothing to do, and the next row can register the
    // same name again.
    className_.clear();
  }
}

TEST_F(WindowsTest, DefWindowProcAnswersAndDestroysOnClose) {
  WNDCLASS wc{};
  // The default procedure serves as the class's own, so creation succeeds only because it answers
  // TRUE to WM_NCCREATE.
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "DefaultOnly";
  ASSERT_NE(RegisterClass(&wc), 0) << GetLastError();
  const HWND hwnd = CreateWindow("DefaultOnly", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  struct Answer {
    UINT msg;
    LRESULT result;
  };
  for (const Answer& a : {Answer{WM_NCCREATE, TRUE}, Answer{WM_QUERYENDSESSION, TRUE}, Answer{WM_USER, 0}}) {
    EXPECT_EQ(DefWindowProc(hwnd, a.msg, 0, 0), a.result) << a.msg;
  }
  // A sent message is handled before SendMessage returns, so the window is gone on the next line
  // without a loop.
  EXPECT_EQ(SendMessage(hwnd, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(UnregisterClass("DefaultOnly", nullptr)) << GetLastError();

  // Passed on from a procedure of the program's own, WM_CLOSE ends with the usual messages.
  RegisterRecordingClass();
  const HWND recorded = CreateWindow(className_.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(recorded, nullptr);
  SendMessage(recorded, WM_CLOSE, 0, 0);
  EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowsTest, SubclassingWithWndProcRoutesTheNextMessagesAndRestores) {
  RegisterRecordingClass();
  const HWND hwnd = CreateWindow(className_.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
  // Installs the new procedure and returns the old one in one call. No message is sent in between,
  // so the subclass does not run with gPrevious unset.
  gPrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(gPrevious, RecordingProc);
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 0), 201);       // the subclass answers
  // The subclass answers WM_USER alone. The next number goes through it to RecordingProc, which
  // records it, and then to DefWindowProc, which gives 0.
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 0, 0), 0);     // passed on to the class's procedure
  EXPECT_EQ(SeenMessages().back(), WM_USER + 1);
  // Put back, the class's procedure answers again.
  EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gPrevious)),
            reinterpret_cast<LONG_PTR>(SubclassProc));
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 0), 101);
  // A NULL procedure is refused and changes nothing.
  SetLastError(0);
  EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_WNDPROC, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The answer 100 + 2 shows that the recording procedure is still in place after the refused
  // change.
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 2, 0), 102);
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WindowsTest, ValuesKeptPerWindowAreReadAndChangedFromAnotherThread) {
  RegisterRecordingClass();
  const HINSTANCE instance = GetModuleHandle(nullptr);
  // For this window the menu argument holds a number, 77, which is read back through GWLP_ID.
  const HWND hwnd = CreateWindow(className_.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(77)), instance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  struct Step {
    LONG_PTR previous;
    DWORD error;
  };
  std::vector<Step> steps;
  // Starts at 1 so that the 0 checked later must have come from the failing call.
  LONG_PTR id = 0, kept = 0, badIndex = 1;
  DWORD badIndexError = 0;
  std::thread other([&] {
    // The previous value 0 is told from a failure by the last error, cleared first.
    SetLastError(0);
    const LONG_PTR first = SetWindowLongPtr(hwnd, GWLP_USERDATA, 1234);
    // The last error belongs to the calling thread, so it is read here and carried out in the
    // step.
    steps.push_back({first, GetLastError()});
    const LONG_PTR second = SetWindowLongPtr(hwnd, GWLP_USERDATA, 5678);
    steps.push_back({second, GetLastError()});
    id = GetWindowLongPtr(hwnd, GWLP_ID);
    kept = GetWindowLongPtr(hwnd, GWLP_HINSTANCE);
    badIndex = GetWindowLongPtr(hwnd, 12345);
    badIndexError = GetLastError();
  });
  ketra::test::WithinBound("the other thread's end", [&] { other.join(); });
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].previous, 0);
  EXPECT_EQ(steps[0].error, ERROR_SUCCESS);
  // Each set returns what it replaced: the first gives 0, the second the 1234 stored by the first.
  EXPECT_EQ(steps[1].previous, 1234);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(kept, reinterpret_cast<LONG_PTR>(instance));
  EXPECT_EQ(badIndex, 0);
  EXPECT_EQ(badIndexError, ERROR_INVALID_INDEX);
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 5678);

  // Another thread may not destroy it; once destroyed, it keeps nothing.
  BOOL destroyedElsewhere = TRUE;
  DWORD destroyError = 0;
  std::thread destroyer([&] {
    destroyedElsewhere = DestroyWindow(hwnd);
    destroyError = GetLastError();
  });
  ketra::test::WithinBound("the destroyer's end", [&] { destroyer.join(); });
  EXPECT_FALSE(destroyedElsewhere);
  EXPECT_EQ(destroyError, ERROR_ACCESS_DENIED);
  ASSERT_TRUE(DestroyWindow(hwnd));
  // The 0 alone could also be a stored value; the error on the next line tells that the window is
  // gone.
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_USERDATA, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowsTest, ClassesByNameWithoutCaseOrByAtomAcrossThreads) {
  // Registered on one thread, used on another.
  ATOM atom = 0;
  // The registering thread has ended before the class is used, so the class has to belong to the
  // process and not to that thread.
  std::thread registrar([&] { atom = RegisterRecordingClass(); });
  ketra::test::WithinBound("the registrar's end", [&] { registrar.join(); });
  ASSERT_NE(atom, 0);
  // Atoms for names start at 0xC000 and fit in 16 bits, which is what lets a class argument be
  // told apart from a pointer.
  EXPECT_GE(atom, 0xC000);

  std::string shouted = className_;
  // Raises the ASCII letters by hand, whatever the locale: 'c' becomes 'c' - 'a' + 'A', which is
  // 'C', and other characters stay.
  for (char& c : shouted) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  WNDCLASSEX again{};
  again.cbSize = sizeof again;
  again.lpfnWndProc = DefWindowProc;
  again.lpszClassName = shouted.c_str();
  EXPECT_EQ(RegisterClassEx(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  again.cbSize = sizeof again - 1;
  // A name not yet in the table, so the size, one byte short, is what gets refused and not a
  // duplicate.
  again.lpszClassName = "AnotherClass";
  EXPECT_EQ(RegisterClassEx(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  struct Name {
    const char* what;
    LPCSTR name;
  };
  for (const Name& n : {Name{"other case", shouted.c_str()}, Name{"atom", MAKEINTATOM(atom)}}) {
    SCOPED_TRACE(n.what);
    const HWND hwnd = CreateWindow(n.name, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr) << GetLastError();
    EXPECT_EQ(FindWindow(className_.c_str(), nullptr), hwnd);  // published under the registered name
    // Refused under the same spelling or atom that created the window, so both lead to the one
    // class that still has a window.
    EXPECT_FALSE(UnregisterClass(n.name, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_TRUE(DestroyWindow(hwnd));
  }
  EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

  // Removing the class by atom ends its name too: afterwards neither the name nor the atom finds
  // it.
  EXPECT_TRUE(UnregisterClass(MAKEINTATOM(atom), nullptr)) << GetLastError();
  EXPECT_FALSE(UnregisterClass(className_.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_EQ(CreateWindow(MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  className_.clear();
}

TEST_F(WindowsTest, AWindowLeftOpenEndsWithItsThreadAndKeepsNothing) {
  RegisterRecordingClass();
  HWND hwnd = nullptr;
  DWORD owner = 0;
  std::thread creator([&] {
    // The thread returns without calling DestroyWindow, so the two closing messages checked below
    // come from its end.
    hwnd = CreateWindow(className_.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // A value other than 0 is stored, so the 0 read after the thread's end shows that it was not
    // kept.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 99);
    owner = GetCurrentThreadId();
  });
  ketra::test::WithinBound("the creator's end", [&] { creator.join(); });
  ASSERT_NE(hwnd, nullptr);
  // The creating thread's id was taken while it ran and differs from this one's, so the window
  // really belonged to another thread.
  EXPECT_NE(owner, GetCurrentThreadId());
  EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(UnregisterClass(className_.c_str(), nullptr)) << GetLastError();
  className_.clear();
}

TEST_F(WindowsTest, TheProgramsInstanceAndProcessId) {
  const HMODULE instance = GetModuleHandle(nullptr);
  EXPECT_NE(instance, nullptr);
  EXPECT_EQ(GetModuleHandle(nullptr), instance);
  EXPECT_EQ(GetModuleHandle("kernel32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));

  RegisterRecordingClass();
  const HWND hwnd = CreateWindow(className_.c_str(), "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_TRUE(DestroyWindow(hwnd));
}

// ---- another process's window ------------------------------------------------------------------

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Makes a window on a thread of its own (not the main one: its id is not the pid), prints
// "window H thread T", and keeps it until stdin ends.
int ChildMain() {
  WNDCLASS wc{};
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = "OwnerChild";
  // Ends before any line is printed, so the parent finds no line to read and shows the child's
  // error output.
  if (RegisterClass(&wc) == 0) return 2;
  std::thread owner([] {
    const HWND hwnd = CreateWindow("OwnerChild", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    std::printf("window %u thread %u\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)),
                static_cast<unsigned>(GetCurrentThreadId()));
    // Output to a pipe is held in a buffer, and the thread now waits for input; without the flush
    // the parent would not get the line.
    std::fflush(stdout);
    char line[16];
    // Blocks until the input ends and drops what it reads. The window ends with its thread, so
    // this wait is what keeps it open.
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
  });
  owner.join();
  return 0;
}

TEST(WindowOwnerTest, AnotherProcessesWindowGivesItsPidAndThreadUntilTheProcessIsKilled) {
  // The link names the running program, so the child is this same test binary, sent to ChildMain
  // by the argument.
  ChildProcess child("/proc/self/exe", {kChild}, {});
  const auto line = child.ReadLine(In(kGenerous));
  ASSERT_TRUE(line.has_value()) << child.err();
  std::istringstream words(*line);
  std::string windowWord, threadWord;
  uintptr_t number = 0;
  DWORD thread = 0;
  words >> windowWord >> number >> threadWord >> thread;
  ASSERT_EQ(windowWord, "window") << *line;
  const HWND hwnd = reinterpret_cast<HWND>(number);
  ASSERT_NE(hwnd, nullptr);
  // The window is on a second thread, so its thread id differs from the process id and the checks
  // below would notice if the two were swapped.
  EXPECT_NE(thread, static_cast<DWORD>(child.pid()));

  EXPECT_TRUE(IsWindow(hwnd));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), thread);
  EXPECT_EQ(pid, static_cast<DWORD>(child.pid()));
  // Its values are its own process's.
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // A killed process runs no clean-up code, so the window has to stop counting as one without its
  // owner's help.
  child.Signal(SIGKILL);
  // The child has to be gone before the checks, or they could still see it alive.
  ASSERT_TRUE(child.WaitForExit(In(kGenerous)).has_value());
  EXPECT_FALSE(IsWindow(hwnd));
  // Set to a value other than 0, so the 0 checked below must have been written by the failing
  // call.
  pid = 1;
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), 0u);
  EXPECT_EQ(pid, 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before the test framework starts, so the child runs no tests and does not make a
  // private runtime directory of its own.
  if (argc >= 2 && std::strcmp(argv[1], kChild) == 0) return ChildMain();
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

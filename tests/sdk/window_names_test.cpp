// Window names through the C API, across real processes: the windows are owned by this program
// started again as a child, and found, listed and read from the test's own process. The whole
// program shares one private runtime folder, which every child inherits; each test gives its
// windows names of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <ketra/ketra.h>
#include <ketra/ketra.hpp>
#include <ketra/winmsg.h>

#include "support/child_process.h"
#include "support/generous_bound.h"
#include "support/private_runtime_dir.h"

namespace {

using ketra::test::ChildProcess;
using ketra::test::In;
using ketra::test::kGenerous;

// Runs windows in child processes and checks what another process can find, list, read and change
// through their names. Given kChild as its first argument, main becomes a child that creates one
// window, prints its handle and pumps messages until stdin ends; otherwise it runs the tests.
// Owner starts such a child, reads the handle and later ends it by closing stdin. The tests search
// with FindAll, read with TitleOf, send kRetitle to have a child change its own title, or replace
// a window's name file in the shared folder to see which contents are still believed.
constexpr const char* kChild = "--names-child";
// Sent to a child's window: it sets its own title to "<title> WPARAM" and answers 1 (0 if that failed).
constexpr std::uint32_t kRetitle = KETRA_WM_USER + 7;

// ---- the child: one window with the class and title it is given ------------------------------

struct ChildWindow {
  // The title from the command line, which retitling does not update: kRetitle with 7 and then 1
  // gives "Draft 7" and then "Draft 1", not "Draft 7 1".
  std::string title;
};

// The value returned here reaches the sender as the result of ketra_send_message, which is how a
// test learns whether the title was set in the child.
std::int64_t ChildProc(void* data, std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam, std::int64_t) {
  if (msg != kRetitle) return 0;
  const auto* self = static_cast<const ChildWindow*>(data);
  const std::string title = self->title + " " + std::to_string(wparam);
  return ketra_set_window_text(hwnd, title.c_str()) == KETRA_OK ? 1 : 0;
}

// argv: CLASS TITLE [message-only]. Prints "handle H" and runs the window's loop until stdin ends.
int ChildMain(int argc, char** argv) {
  // argv[1] is kChild, so the class and title are argv[2] and argv[3] and need at least four
  // arguments.
  if (argc < 4) return 3;
  // The window's procedure gets a pointer to this object, so it has to live until the window is
  // destroyed at the end of the function.
  ChildWindow window{argv[3]};
  const std::uint32_t flags = argc > 4 && std::strcmp(argv[4], "message-only") == 0 ? KETRA_WINDOW_MESSAGE_ONLY : 0u;
  std::uint32_t hwnd = 0;
  if (const int error = ketra_window_create(argv[2], argv[3], ChildProc, &window, flags, &hwnd); error != KETRA_OK) {
    std::printf("error %d\n", error);
    return 1;
  }
  std::printf("handle %u\n", hwnd);
  // Output that does not go to a terminal is normally held in a buffer; without the flush, Owner
  // would wait for a line that is still in the child.
  std::fflush(stdout);
  // Taken before the watcher starts: called inside the lambda it would give the watcher's own id,
  // and WM_QUIT would go to the wrong thread.
  const std::uint32_t loop = ketra_current_thread_id();
  // Waiting for the end of stdin blocks, so it has a thread of its own while the main thread
  // pumps. The lines read are thrown away.
  std::thread stdinWatch([loop] {
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
    (void)ketra_post_thread_message(loop, KETRA_WM_QUIT, 0, 0);
  });
  ketra_message m = KETRA_MESSAGE_INIT;
  // The return value is a status code, so WM_QUIT has to be recognised by its number. A failed
  // call ends the loop too.
  while (ketra_get_message(&m, 0, 0, 0) == KETRA_OK && m.msg != KETRA_WM_QUIT) {
    std::int64_t ignored = 0;
    (void)ketra_dispatch_message(&m, &ignored);
  }
  // Returns once stdin has ended. Destroying a std::thread that is still joinable would terminate
  // the program.
  stdinWatch.join();
  return ketra_window_destroy(hwnd) == KETRA_OK ? 0 : 1;
}

// ---- the test's side -------------------------------------------------------------------------

// A child owning one window; it ends when the object goes (its stdin closes).
class Owner {
 public:
  // Waits for the child's first line, so once the constructor is done the window exists and other
  // processes can search for it.
  Owner(const std::string& cls, const std::string& title, bool messageOnly = false) {
    std::vector<std::string> args{kChild, cls, title};
    if (messageOnly) args.emplace_back("message-only");
    // /proc/self/exe is the running program itself, whatever path or folder it was started from.
    child_ = std::make_unique<ChildProcess>("/proc/self/exe", args, ketra::test::Environment{});
    const auto line = child_->ReadLine(In(kGenerous));
    // rfind from position 0 can match only at the start, which makes this a prefix test. A missing
    // line and an "error N" line both throw, with the child's error output in the message.
    if (!line || line->rfind("handle ", 0) != 0) throw std::runtime_error("no window: " + line.value_or("") + child_->err());
    // "handle " has 7 characters, so "handle 42" leaves "42".
    hwnd_ = static_cast<std::uint32_t>(std::stoul(line->substr(7)));
  }
  ~Owner() {
    // The order matters: the end of stdin makes the child post itself WM_QUIT, destroy its window
    // and exit, which is what the bounded wait then waits for.
    child_->CloseStdin();
    (void)child_->WaitForExit(In(kGenerous));
  }
  std::uint32_t hwnd() const { return hwnd_; }
  ChildProcess& process() { return *child_; }

 private:
  std::unique_ptr<ChildProcess> child_;
  std::uint32_t hwnd_ = 0;
};

// Every window ketra_find_window gives for the names, following `after` as a caller would.
std::vector<std::uint32_t> FindAll(const char* cls, const char* title) {
  std::vector<std::uint32_t> found;
  std::uint32_t after = 0;
  // At most 64 steps, so a search that kept giving windows would fail the test rather than hang
  // it.
  for (int guard = 0; guard < 64; ++guard) {
    // Not 0 at the start, so the check for 0 below shows that a search without a result clears the
    // handle.
    std::uint32_t hwnd = 1;
    const int error = ketra_find_window(cls, title, after, &hwnd);
    // The end of the search is itself reported as an error, KETRA_ERROR_INVALID_WINDOW_HANDLE.
    // With any other code the test fails, but the windows found so far are still returned.
    if (error != KETRA_OK) {
      EXPECT_EQ(error, KETRA_ERROR_INVALID_WINDOW_HANDLE);
      EXPECT_EQ(hwnd, 0u);
      return found;
    }
    // Strictly rising handles mean that the result is sorted and that no window can come up twice.
    EXPECT_GT(hwnd, after) << "a search continues after the handle it is given";
    found.push_back(hwnd);
    after = hwnd;
  }
  ADD_FAILURE() << "the search never ended";
  return found;
}

// KETRA_RUNTIME_DIR must be set when this is called, because a std::string cannot be built from a
// null pointer.
std::string Folder() { return std::getenv("KETRA_RUNTIME_DIR"); }

// An error comes back as text such as "error 5", so a comparison with the expected title fails and
// shows the code.
std::string TitleOf(std::uint32_t hwnd) {
  // The limit does not count the closing NUL: a title of exactly KETRA_WINDOW_NAME_MAX bytes has
  // to fit whole.
  char title[KETRA_WINDOW_NAME_MAX + 1];
  std::size_t length = 0;
  const int error = ketra_get_window_text(hwnd, title, sizeof title, &length);
  if (error != KETRA_OK) return "error " + std::to_string(error);
  EXPECT_EQ(length, std::strlen(title));
  return title;
}

TEST(WindowNames, FoundByClassTitleOrBothWithLettersInAnyCaseMessageOnlyOnesIncluded) {
  Owner a("Viewer", "One");
  Owner b("Viewer", "Two");
  Owner c("Editor", "One", /*messageOnly=*/true);
  // C3 A9 is a small e with an acute accent in UTF-8, and C3 89 is the capital. Upper-case ASCII
  // letters around the small one still match this window, but the capital does not.
  Owner d("Editor.\xC3\xA9", "\xC3\xA9t\xC3\xA9");
  struct Case {
    // Null accepts any class, while "" is a name like any other and matches only an empty one.
    // Names are compared whole: neither "Viewe" nor "Viewer " finds "Viewer".
    const char* cls;
    const char* title;
    std::set<std::uint32_t> expected;
  } const cases[] = {
      {"Viewer", nullptr, {a.hwnd(), b.hwnd()}},
      {"vIEWER", nullptr, {a.hwnd(), b.hwnd()}},
      {nullptr, "ONE", {a.hwnd(), c.hwnd()}},
      {"viewer", "two", {b.hwnd()}},
      {"Editor", nullptr, {c.hwnd()}},
      {"Editor", "Two", {}},
      {"Viewe", nullptr, {}},
      {"Viewer ", nullptr, {}},
      {"", nullptr, {}},
      {"EDITOR.\xC3\xA9", "\xC3\xA9T\xC3\xA9", {d.hwnd()}},
      {"Editor.\xC3\x89", nullptr, {}},  // beyond ASCII, case counts
  };
  for (const Case& k : cases) {
    const auto found = FindAll(k.cls, k.title);
    EXPECT_EQ(std::set<std::uint32_t>(found.begin(), found.end()), k.expected)
        << (k.cls ? k.cls : "(any)") << " / " << (k.title ? k.title : "(any)");
    // The set above would hide a window found twice, so the number of results is compared as well.
    EXPECT_EQ(found.size(), k.expected.size()) << "each window is found once";
  }
  // Any class and title: every window, these four among them.
  const auto all = FindAll(nullptr, nullptr);
  for (const Owner* o : {&a, &b, &c, &d}) EXPECT_NE(std::find(all.begin(), all.end(), o->hwnd()), all.end());
}

TEST(WindowNames, ATitleSetByTheOwningProcessIsSeenByOthersAndOnlyThatProcessMaySetIt) {
  Owner owner("Retitled", "Draft");
  EXPECT_EQ(TitleOf(owner.hwnd()), "Draft");
  std::int64_t result = 0;
  // The call brings back the procedure's answer, so the child has already set the title when it is
  // read below.
  ASSERT_EQ(ketra_send_message(owner.hwnd(), kRetitle, 7, 0, &result), KETRA_OK);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(TitleOf(owner.hwnd()), "Draft 7");
  EXPECT_EQ(FindAll(nullptr, "draft 7"), std::vector<std::uint32_t>{owner.hwnd()});
  EXPECT_EQ(FindAll("Retitled", "Draft"), std::vector<std::uint32_t>{});

  // A buffer too small gets the title cut, and the whole length.
  char small[4];
  std::size_t length = 0;
  // Four bytes hold three characters and the NUL, so "Draft 7" is cut to "Dra", while the length
  // is still that of the whole title, 7.
  ASSERT_EQ(ketra_get_window_text(owner.hwnd(), small, sizeof small, &length), KETRA_OK);
  EXPECT_STREQ(small, "Dra");
  EXPECT_EQ(length, 7u);
  // A null buffer of size 0 asks for the length alone.
  ASSERT_EQ(ketra_get_window_text(owner.hwnd(), nullptr, 0, &length), KETRA_OK);
  EXPECT_EQ(length, 7u);

  EXPECT_EQ(ketra_set_window_text(owner.hwnd(), "Stolen"), KETRA_ERROR_ACCESS_DENIED);
  EXPECT_EQ(TitleOf(owner.hwnd()), "Draft 7");
}

TEST(WindowNames, AWindowKilledWithItsProcessIsNotFoundAndItsNameFileGoes) {
  auto doomed = std::make_unique<Owner>("Doomed", "Soon");
  const std::uint32_t hwnd = doomed->hwnd();
  const std::string nameFile = Folder() + "/" + std::to_string(hwnd) + ".name";
  ASSERT_EQ(FindAll("Doomed", nullptr), std::vector<std::uint32_t>{hwnd});
  ASSERT_EQ(access(nameFile.c_str(), F_OK), 0) << "the name is kept beside the window's sockets";
  // SIGKILL cannot be caught, so the child gets no chance to destroy its window or remove its
  // files.
  doomed->process().Signal(SIGKILL);
  ASSERT_TRUE(doomed->process().WaitForExit(In(kGenerous)));
  // This search has to come before the check of the file, since it is the search that clears the
  // file away.
  EXPECT_EQ(FindAll("Doomed", nullptr), std::vector<std::uint32_t>{});
  EXPECT_NE(access(nameFile.c_str(), F_OK), 0) << "the search removes what the killed process left";
  std::size_t length = 0;
  EXPECT_EQ(ketra_get_window_text(hwnd, nullptr, 0, &length), KETRA_ERROR_INVALID_WINDOW_HANDLE);
}

// Replaces a window's name file with what `make` puts at `path`.
struct Forgery {
  const char* what;
  // A lambda without captures converts to this pointer, so each row can bring its own way of
  // making the file, including a FIFO or a link.
  void (*make)(const std::string& path);
};

void WriteFile(const std::string& path, const std::string& content) {
  // The content goes to a second file that is then renamed over the first, so a reader meets
  // either the old file or the complete new one. The inner block closes the stream, and so writes
  // out its buffer, before the rename.
  const std::string fresh = path + ".forged";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << content;
  }
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

std::string NameFile(const std::string& cls, const std::string& title) {
  // The first line of the format is 12 characters and a NUL, 13 bytes; without the explicit length
  // the string would stop before that NUL. The class and the title follow, each closed by a NUL of
  // its own.
  return std::string("ketra-name 1\0", 13) + cls + '\0' + title + '\0';
}

TEST(WindowNames, ANameFileThatThisLibraryCouldNotHaveWrittenIsNotTrusted) {
  Owner owner("Honest", "True");
  const std::string path = Folder() + "/" + std::to_string(owner.hwnd()) + ".name";
  const Forgery forgeries[] = {
      {"oversized", [](const std::string& p) { WriteFile(p, NameFile("Forged", std::string(4000, 'x'))); }},
      {"a class too long", [](const std::string& p) { WriteFile(p, NameFile("Forged" + std::string(300, 'x'), "")); }},
      {"another format", [](const std::string& p) { WriteFile(p, "Forged\nTrue\n"); }},
      {"no last NUL", [](const std::string& p) {
         // Everything is right except the last byte, so only the missing NUL can be the reason for
         // refusing the file.
         const std::string whole = NameFile("Forged", "True");
         WriteFile(p, whole.substr(0, whole.size() - 1));
       }},
      {"a third part", [](const std::string& p) { WriteFile(p, NameFile("Forged", std::string("True\0x", 6))); }},
      {"not UTF-8", [](const std::string& p) { WriteFile(p, NameFile("Forged\xFF", "True")); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a link to a good file", [](const std::string& p) {
         // The target is well formed, so what has to be refused is the link itself and not its
         // content.
         WriteFile(p + ".elsewhere", NameFile("Forged", "True"));
         ASSERT_EQ(symlink((p + ".elsewhere").c_str(), p.c_str()), 0);
       }},
  };
  for (const Forgery& f : forgeries) {
    (void)unlink(path.c_str());  // each forgery starts from no file
    // mkfifo and symlink fail when the path exists, which is why the old file is removed first.
    // The FIFO is a test of its own kind: a plain open for reading would wait for a writer and
    // hang the search.
    f.make(path);
    EXPECT_EQ(FindAll("Forged", nullptr), std::vector<std::uint32_t>{}) << f.what;
    // The real name is not found either: it stood in the file that has just been replaced.
    EXPECT_EQ(FindAll("Honest", nullptr), std::vector<std::uint32_t>{}) << f.what;
    EXPECT_EQ(TitleOf(owner.hwnd()), "") << f.what << ": the window lives, its name is not trusted";
    (void)unlink((path + ".elsewhere").c_str());
  }
  // The owner writes its name again whole when it changes its title: found again.
  (void)unlink(path.c_str());
  std::int64_t result = 0;
  // There is no name file at this point, so the class found below cannot have been read back from
  // it. The title is built from the first one, "True", and 1.
  ASSERT_EQ(ketra_send_message(owner.hwnd(), kRetitle, 1, 0, &result), KETRA_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(FindAll("Honest", "True 1"), std::vector<std::uint32_t>{owner.hwnd()});
}

// The owner thread rides in the name file (version 2); a file of version 1 still names the window.
TEST(WindowNames, TheOwnerIsTheProcessOfTheSocketAndTheThreadOfTheNameFile) {
  Owner owner("Owned", "Here");
  const std::string path = Folder() + "/" + std::to_string(owner.hwnd()) + ".name";
  const auto pid = static_cast<std::uint32_t>(owner.process().pid());
  std::uint32_t ownerPid = 0, ownerThread = 0;
  ASSERT_EQ(ketra_window_owner(owner.hwnd(), &ownerPid, &ownerThread), KETRA_OK);
  EXPECT_EQ(ownerPid, pid);
  // On Linux the id of a process's main thread equals the process id, and ChildMain creates the
  // window on its main thread.
  EXPECT_EQ(ownerThread, pid) << "the child's window belongs to its main thread";
  // Both results are optional; without them the call only tells whether the window lives.
  EXPECT_EQ(ketra_window_owner(owner.hwnd(), nullptr, nullptr), KETRA_OK);

  // "Owned" and "Here" with a NUL after each are 6 and 5 bytes, 11 in all.
  const std::string names = std::string("Owned\0Here\0", 11);
  struct File {
    const char* what;
    std::string content;
    // Whether a search may still find the window by the names in this file.
    bool trusted;
    // The thread to be reported, 0 when the file gives none that can be used. 4294967295 is the
    // largest 32-bit number and is accepted; 4294967296 is one more and makes the whole file
    // refused.
    std::uint32_t thread;
  } const files[] = {
      {"version 2", std::string("ketra-name 2\0", 13) + names + "4294967295" + '\0', true, 4294967295u},
      {"version 1", std::string("ketra-name 1\0", 13) + names, true, 0},
      {"version 2 without a thread", std::string("ketra-name 2\0", 13) + names, false, 0},
      {"thread 0", std::string("ketra-name 2\0", 13) + names + "0" + '\0', false, 0},
      {"a leading zero", std::string("ketra-name 2\0", 13) + names + "012" + '\0', false, 0},
      {"beyond 32 bits", std::string("ketra-name 2\0", 13) + names + "4294967296" + '\0', false, 0},
      {"not a number", std::string("ketra-name 2\0", 13) + names + "12a" + '\0', false, 0},
      {"version 1 with a thread", std::string("ketra-name 1\0", 13) + names + "12" + '\0', false, 0},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.what);
    WriteFile(path, f.content);
    EXPECT_EQ(FindAll("Owned", "Here"), f.trusted ? std::vector<std::uint32_t>{owner.hwnd()} : std::vector<std::uint32_t>{});
    // Both start at 1, so an expected 0 must have been written by the call and cannot be left from
    // the round before.
    ownerPid = ownerThread = 1;
    ASSERT_EQ(ketra_window_owner(owner.hwnd(), &ownerPid, &ownerThread), KETRA_OK) << "the window lives all along";
    // The process id stays right even when the file is refused, because it does not come from the
    // file.
    EXPECT_EQ(ownerPid, pid);
    EXPECT_EQ(ownerThread, f.thread);
  }

  owner.process().Signal(SIGKILL);
  ASSERT_TRUE(owner.process().WaitForExit(In(kGenerous)));
  // Set to 1 again, to show that a failing call clears both results.
  ownerPid = ownerThread = 1;
  EXPECT_EQ(ketra_window_owner(owner.hwnd(), &ownerPid, &ownerThread), KETRA_ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(ownerPid, 0u);
  EXPECT_EQ(ownerThread, 0u);
}

// Answers 0 to every message; the windows that use it are there only for their names.
std::int64_t Quiet(void*, std::uint32_t, std::uint32_t, std::uint64_t, std::int64_t) { return 0; }

TEST(WindowNames, NamesAreAtMostTheLimitInUtf8AndBadArgumentsAreRefused) {
  const std::string longest(KETRA_WINDOW_NAME_MAX, 'n');
  const std::string tooLong(KETRA_WINDOW_NAME_MAX + 1, 'n');
  std::uint32_t hwnd = 0;
  struct Case {
    const char* what;
    // The byte C3 opens a two-byte sequence that never gets its second byte. ED A0 80 would encode
    // a surrogate, which UTF-8 does not allow.
    std::string cls, title;
  } const refused[] = {
      {"class too long", tooLong, ""},
      {"title too long", "", tooLong},
      {"class not UTF-8", "\xC3", ""},
      {"title with a surrogate", "", "\xED\xA0\x80"},
  };
  for (const Case& k : refused) {
    EXPECT_EQ(ketra_window_create(k.cls.c_str(), k.title.c_str(), Quiet, nullptr, 0, &hwnd),
              KETRA_ERROR_INVALID_PARAMETER)
        << k.what;
  }
  // A name of exactly the limit is accepted, where one byte more was refused above.
  ASSERT_EQ(ketra_window_create(longest.c_str(), nullptr, Quiet, nullptr, 0, &hwnd), KETRA_OK);
  EXPECT_EQ(FindAll(longest.c_str(), ""), std::vector<std::uint32_t>{hwnd}) << "NULL title is the empty one";
  EXPECT_EQ(ketra_set_window_text(hwnd, tooLong.c_str()), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_set_window_text(hwnd, longest.c_str()), KETRA_OK);
  EXPECT_EQ(TitleOf(hwnd), longest);
  // Null sets the empty title, just as it does when a window is created.
  EXPECT_EQ(ketra_set_window_text(hwnd, nullptr), KETRA_OK);
  EXPECT_EQ(TitleOf(hwnd), "");
  EXPECT_EQ(ketra_find_window(nullptr, nullptr, 0, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  char title[8];
  // The place for the length is required even when the buffer itself is good.
  EXPECT_EQ(ketra_get_window_text(hwnd, title, sizeof title, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_get_window_text(hwnd, nullptr, 8, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  ASSERT_EQ(ketra_window_destroy(hwnd), KETRA_OK);
  // Once the window is destroyed the answer is an invalid handle, not the denied access that
  // another process's window gives.
  EXPECT_EQ(ketra_set_window_text(hwnd, "gone"), KETRA_ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(FindAll(longest.c_str(), nullptr), std::vector<std::uint32_t>{}) << "a destroyed window is not found";
}

TEST(WindowNames, TheListingGivesClassAndTitleAtTheCallersStride) {
  Owner owner("Listed", "Shown");
  Owner hidden("Listed", "Hidden", /*messageOnly=*/true);
  // A caller built against a later header whose struct has grown: the library steps by its size.
  struct Grown {
    // Must stay the first member: the address of the first info is then also that of the first
    // element, and steps of sizeof(Grown) land on each following info.
    ketra_window_info info;
    char later[40];
  };
  std::vector<Grown> grown(16);
  // The pattern fills only the part the library does not know, so a write beyond info would show
  // up as a changed byte.
  for (Grown& g : grown) std::memset(g.later, 0x5A, sizeof g.later);
  // Only the first element carries a size, so the step through the array has to be taken from it.
  grown[0].info.size = sizeof(Grown);
  std::size_t count = 0;
  ASSERT_EQ(ketra_list_windows(&grown[0].info, grown.size(), &count), KETRA_OK);
  // Also keeps the loop below inside the array, should more than 16 windows ever be listed.
  ASSERT_LE(count, grown.size());
  int seen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(grown[i].info.size, sizeof(ketra_window_info)) << "the size the library knows, in each element";
    for (const char c : grown[i].later) ASSERT_EQ(c, 0x5A) << "nothing is written past what the library knows";
    EXPECT_NE(grown[i].info.hwnd, hidden.hwnd()) << "message-only windows are not listed";
    if (grown[i].info.hwnd != owner.hwnd()) continue;
    ++seen;
    EXPECT_STREQ(grown[i].info.class_name, "Listed");
    EXPECT_STREQ(grown[i].info.title, "Shown");
    EXPECT_EQ(grown[i].info.pid, static_cast<std::uint32_t>(owner.process().pid()));
  }
  // Exactly one entry has the owner's handle: it is neither missing nor repeated.
  EXPECT_EQ(seen, 1);

  ketra_window_info small[2]{};
  small[0].size = offsetof(ketra_window_info, title);  // older than any published size
  EXPECT_EQ(ketra_list_windows(small, 2, &count), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_list_windows(nullptr, 0, &count), KETRA_OK) << "no array, no size to read";
  EXPECT_GE(count, 1u);
}

TEST(WindowNames, ThePortingHeaderAndTheCppHeaderFindReadAndSetNames) {
  Owner other("Porting", "Far");
  ketra::Window own("Porting", "Near", [](std::uint32_t, std::uint64_t, std::int64_t) { return std::int64_t{0}; });
  // Which of the two windows has the lower handle is not known in advance. The set sorts them, so
  // its first element is the one a search gives first.
  const std::set<std::uint32_t> both{other.hwnd(), own.handle()};
  const std::uint32_t first = *both.begin();
  const std::uint32_t second = *both.rbegin();

  EXPECT_EQ(KETRA_WINMSG_NUMBER_(FindWindow("PORTING", nullptr)), first);
  EXPECT_EQ(KETRA_WINMSG_NUMBER_(FindWindowEx(nullptr, KETRA_WINMSG_HANDLE_(first), "Porting", nullptr)), second);
  // An error is planted beforehand, so ERROR_SUCCESS afterwards shows that the call reset it.
  SetLastError(ERROR_BUSY);
  EXPECT_EQ(FindWindowEx(nullptr, KETRA_WINMSG_HANDLE_(second), "Porting", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "nothing found is no error";
  EXPECT_EQ(KETRA_WINMSG_NUMBER_(FindWindow(nullptr, "far")), other.hwnd());

  EXPECT_TRUE(SetWindowText(KETRA_WINMSG_HANDLE_(own.handle()), "Nearer"));
  char text[4];
  // The result counts the characters copied, 3 of the 6 in "Nearer", unlike ketra_get_window_text,
  // which gives the whole length.
  EXPECT_EQ(GetWindowText(KETRA_WINMSG_HANDLE_(own.handle()), text, sizeof text), 3);
  EXPECT_STREQ(text, "Nea");
  EXPECT_FALSE(SetWindowText(KETRA_WINMSG_HANDLE_(other.hwnd()), "Mine"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  EXPECT_EQ(ketra::find_window("porting", "nearer"), std::optional<std::uint32_t>(own.handle()));
  // No window of this class lies beyond the higher handle. The C++ wrapper reports that as an
  // empty optional and does not throw.
  EXPECT_EQ(ketra::find_window("Porting", std::nullopt, second), std::nullopt);
  ketra::set_window_text(own.handle(), "Nearest");
  EXPECT_EQ(ketra::get_window_text(own.handle()), "Nearest");
  EXPECT_EQ(ketra::get_window_text(other.hwnd()), "Far");
  try {
    ketra::set_window_text(other.hwnd(), "Mine");
    ADD_FAILURE() << "another process's window was retitled";
  } catch (const ketra::Error& e) {
    EXPECT_EQ(e.code(), KETRA_ERROR_ACCESS_DENIED);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything else, so a child neither starts the tests nor makes a runtime folder of
  // its own, and its window appears in the folder it inherited.
  if (argc >= 2 && std::strcmp(argv[1], kChild) == 0) return ChildMain(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return ketra::test::RunInAPrivateRuntimeDir([] { return RUN_ALL_TESTS(); });
}

// A thread that ends with windows still open: each gets KETRA_WM_DESTROY and then
// KETRA_WM_NCDESTROY, its last message, on that thread, whichever of the library's per-thread
// records the thread made first.
#include <ketra/ketra.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

// What one window's procedure saw. Written by the owner thread only; read after it is joined.
struct Lifetime {
  std::vector<std::uint32_t> messages;
  std::uint32_t lastThread = 0;
  bool calledAfterLast = false;

  static std::int64_t Proc(void* self, std::uint32_t, std::uint32_t msg, std::uint64_t, std::int64_t) {
    auto* life = static_cast<Lifetime*>(self);
    if (!life->messages.empty() && life->messages.back() == KETRA_WM_NCDESTROY) life->calledAfterLast = true;
    life->messages.push_back(msg);
    life->lastThread = ketra_current_thread_id();
    return 0;
  }
};

TEST(ThreadEnd, WindowsLeftOpenGetTheirLastMessagesOnTheOwnerThread) {
  struct Case {
    const char* name;
    bool pumpsBeforeCreating;  // the thread's queue exists before the window bindings
  };
  for (const Case& c : {Case{"creates first", false}, Case{"pumps first", true}}) {
    SCOPED_TRACE(c.name);
    Lifetime lives[2];
    std::uint32_t hwnds[2] = {0, 0};
    std::uint32_t ownerThread = 0;
    std::thread owner([&] {
      ownerThread = ketra_current_thread_id();
      if (c.pumpsBeforeCreating) {
        ketra_message m = KETRA_MESSAGE_INIT;
        int found = 0;
        ASSERT_EQ(ketra_peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, &found), KETRA_OK);
      }
      for (int i = 0; i < 2; ++i) ASSERT_EQ(ketra_window_create(nullptr, nullptr, &Lifetime::Proc, &lives[i], 0, &hwnds[i]), KETRA_OK);
    });
    Join(owner, "the owner's end");
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(hwnds[i], 0u);
      EXPECT_EQ(lives[i].messages, (std::vector<std::uint32_t>{KETRA_WM_DESTROY, KETRA_WM_NCDESTROY}));
      EXPECT_EQ(lives[i].lastThread, ownerThread);
      EXPECT_FALSE(lives[i].calledAfterLast);
      EXPECT_EQ(ketra_post_message(hwnds[i], KETRA_WM_USER, 0, 0), KETRA_ERROR_INVALID_WINDOW_HANDLE);
    }
  }
}

}  // namespace
}  // namespace ketra::test

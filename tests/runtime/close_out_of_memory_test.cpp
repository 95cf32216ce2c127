// A thread ending while memory has run out: closing its queue (from a thread-local destructor)
// must neither throw (which would abort the program) nor leave its senders hanging. This
// program replaces operator new, so that one thread's allocations can be made to fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <latch>
#include <new>
#include <thread>

#include "runtime/base/types.h"
#include "runtime/queue/thread_queue.h"
#include "runtime/window_messages.h"
#include "runtime/window/window_registry.h"
#include "queue_waits.h"
#include "support/bounded_wait.h"
#include "support/private_runtime_dir.h"

namespace {

// Set by a thread as the last thing it does: from then on, its allocations fail.
constinit thread_local bool allocations_fail = false;

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_fail) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The nothrow form too (the runtime's per-thread state uses it), so that every new of this
// program pairs with the delete below, which a sanitizer's own new would not.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (allocations_fail) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
// GCC takes the free() inside a replaced operator delete for a mismatched pair; it is the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr rt::UINT kMsg = rt::WM_USER + 7;

std::atomic<int> last_messages{0};  // WM_DESTROY and WM_NCDESTROY seen

rt::LRESULT CountLastMessages(rt::HWND, rt::UINT msg, rt::WPARAM, rt::LPARAM) {
  if (msg == rt::WM_DESTROY || msg == rt::WM_NCDESTROY) ++last_messages;
  return 1;
}

TEST(CloseOutOfMemory, TheThreadEndsCleanlyAndItsSendersFail) {
  PrivateRuntimeDir folder;
  folder.UseForThisProcess();

  std::promise<std::pair<rt::HWND, rt::DWORD>> created;
  std::latch senderWaiting(1);
  std::thread owner([&] {
    const rt::HWND h = rt::CreateHiddenWindow(&CountLastMessages);
    created.set_value({h, rt::GetCurrentThreadId()});
    senderWaiting.wait();
    allocations_fail = true;  // the queue closes after this, with no memory to be had
  });
  const auto [hwnd, ownerTid] = Await(created.get_future(), "the owner's window");
  ASSERT_NE(hwnd, 0u) << rt::GetLastError();

  std::atomic<bool> ok{true};
  std::atomic<rt::DWORD> error{0};
  std::thread sender([&, target = hwnd] {
    rt::LRESULT r = 0;
    ok = rt::SendMessageTimeout(target, kMsg, 0, 0, rt::SMTO_NORMAL, rt::INFINITE, &r);
    error = rt::GetLastError();
  });
  AwaitASendQueuedWith(ownerTid);  // the owner does not pump
  senderWaiting.count_down();
  Join(owner, "the owner's end");  // an exception escaping the close would have aborted the program here
  Join(sender, "the failed send");  // a hang here is the fault: the sender must be failed
  EXPECT_FALSE(ok.load());
  EXPECT_EQ(error.load(), rt::ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(last_messages.load(), 2);
  EXPECT_FALSE(rt::IsWindow(hwnd));
}

}  // namespace
}  // namespace ketra::test

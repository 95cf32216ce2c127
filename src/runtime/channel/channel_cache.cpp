#include "runtime/channel/channel_cache.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "runtime/channel/channel.h"
#include "runtime/base/errors.h"
#include "runtime/base/fork_steps.h"
#include "runtime/base/thread_end_state.h"

namespace ketra::rt {

namespace {

constexpr std::size_t kCachedChannels = 8;
// Idle channels kept for one target. A send made from inside a procedure while an outer send to
// the same window waits (A sends to B, whose procedure sends to A, whose procedure sends to B)
// needs a connection of its own: the owner serves one request per connection at a time, and
// the outer one is still running there. Two cover the usual ping-pong without reconnecting;
// deeper nesting connects for each level and closes the extra connections as the levels return,
// because every connection held costs the owner a descriptor and a place under its cap.
constexpr std::size_t kIdlePerTarget = 2;

// Idle channels, most recently used first. Owned by the thread. A channel in use is taken out
// and held by the call using it, so a nested call can never be handed it (it would write on a
// connection whose owner is still serving the outer request, and wait for ever).
using Cache = std::vector<std::unique_ptr<Channel>>;
using ThreadCache = ThreadEndState<Cache>;

std::unique_ptr<Channel> Take(HWND hwnd, DWORD* error) {
  // In a child made by fork(), on its only thread: the connections copied from the parent's
  // thread are left behind (their descriptors are placeholders by now); the child connects anew.
  static const bool forkStepAdded = (AddForkStep(ForkStep::kChannelCache, {.child = &ThreadCache::ForgetInChild}), true);
  (void)forkStepAdded;
  Cache* found = ThreadCache::Get(error);
  if (found == nullptr) return nullptr;
  Cache& cached = *found;
  auto it = std::find_if(cached.begin(), cached.end(), [hwnd](const auto& c) { return c->hwnd() == hwnd; });
  if (it != cached.end()) {
    auto channel = std::move(*it);
    cached.erase(it);
    return channel;
  }
  return Channel::Unconnected(hwnd);
}

// Never throws: a message already delivered must not be reported failed for want of memory to
// keep its connection, which then simply closes.
void GiveBack(std::unique_ptr<Channel> channel) noexcept {
  Cache* found = ThreadCache::IfAny();  // made by Take
  if (found == nullptr) return;
  Cache& cached = *found;
  const HWND hwnd = channel->hwnd();
  if (std::count_if(cached.begin(), cached.end(), [hwnd](const auto& c) { return c->hwnd() == hwnd; }) >=
      static_cast<std::ptrdiff_t>(kIdlePerTarget)) {
    const auto oldest =
        std::find_if(cached.rbegin(), cached.rend(), [hwnd](const auto& c) { return c->hwnd() == hwnd; });
    cached.erase(std::next(oldest).base());
  }
  if (cached.size() >= kCachedChannels) cached.pop_back();
  try {
    cached.insert(cached.begin(), std::move(channel));
  } catch (const std::bad_alloc&) {
  }
}

// A send reconnects by itself when the owner dropped its connection before taking the message
// (Channel::Send). A post is retried here, once, on a new connection when the owner closed the
// connection with the post unread; only a post that never reached the owner may go again.
template <class Operation>
bool WithChannel(HWND hwnd, DWORD* error, bool retryUnsent, Operation op) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<Channel> channel = Take(hwnd, error);
    if (!channel) return false;
    if (op(*channel)) {
      GiveBack(std::move(channel));
      return true;
    }
    const bool retry = retryUnsent && channel->LostBeforeTaken();
    // An error reply keeps its connection; a time-out, a loss or a failed connect closed it.
    if (!channel->ConnectionLost() && channel->Connected()) GiveBack(std::move(channel));
    if (!retry) return false;
  }
  return false;
}

}  // namespace

bool SendThroughChannel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs, LRESULT* result,
                        DWORD* error, int cancelFd) {
  return WithChannel(hwnd, error, /*retryUnsent=*/false, [&](Channel& c) {
    return c.Send(msg, wParam, lParam, timeoutMs, result, error, flags, cancelFd);
  });
}

bool SendDataThroughChannel(HWND hwnd, WPARAM wParam, const DataPayload& data, UINT flags, UINT timeoutMs,
                            LRESULT* result, DWORD* error, int cancelFd) {
  return WithChannel(hwnd, error, /*retryUnsent=*/false, [&](Channel& c) {
    return c.SendData(wParam, data, timeoutMs, result, error, flags, cancelFd);
  });
}

bool NotifyThroughChannel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error) {
  return WithChannel(hwnd, error, /*retryUnsent=*/false,
                     [&](Channel& c) { return c.Notify(msg, wParam, lParam, error); });
}

bool PostThroughChannel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs, DWORD* error) {
  // A post waits only for the owning process's post service, which never waits for the owner
  // thread; the bound is for a process that is not running at all.
  return WithChannel(hwnd, error, /*retryUnsent=*/true,
                     [&](Channel& c) { return c.Post(msg, wParam, lParam, timeoutMs, error); });
}

}  // namespace ketra::rt

#include "runtime/channel_cache.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "runtime/channel.h"
#include "runtime/errors.h"
#include "runtime/no_destructor.h"

namespace ketra::rt {

namespace {

constexpr std::size_t kCachedChannels = 8;

// Most recently used first. Owned by the thread.
thread_local std::vector<std::unique_ptr<Channel>> cached;

Channel* Lookup(HWND hwnd, bool* reused, DWORD* error) {
  auto it = std::find_if(cached.begin(), cached.end(), [hwnd](const auto& c) { return c->hwnd() == hwnd; });
  if (it != cached.end()) {
    std::rotate(cached.begin(), it, it + 1);
    *reused = true;
    return cached.front().get();
  }
  *reused = false;
  auto channel = Channel::Open(hwnd, error);
  if (!channel) return nullptr;
  if (cached.size() >= kCachedChannels) cached.pop_back();
  cached.insert(cached.begin(), std::move(channel));
  return cached.front().get();
}

void Forget(HWND hwnd) {
  std::erase_if(cached, [hwnd](const auto& c) { return c->hwnd() == hwnd; });
}

// A cached connection that the owner had dropped (it drops idle ones when it has too many) fails
// before the message reached any procedure; one more try on a new connection tells a dropped
// connection from a dead window.
template <class Operation>
bool WithChannel(HWND hwnd, DWORD* error, Operation op) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    Channel* channel = Lookup(hwnd, &reused, error);
    if (channel == nullptr) return false;
    if (op(*channel)) return true;
    const bool retry = reused && channel->ConnectionLost();
    if (channel->ConnectionLost()) Forget(hwnd);
    if (!retry) return false;
  }
  return false;
}

}  // namespace

bool SendThroughChannel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs, LRESULT* result,
                        DWORD* error) {
  return WithChannel(hwnd, error, [&](Channel& c) { return c.Send(msg, wParam, lParam, timeoutMs, result, error, flags); });
}

bool PostThroughChannel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error) {
  // A post waits only for the owning process's post service, which never waits for the owner.
  return WithChannel(hwnd, error, [&](Channel& c) { return c.Post(msg, wParam, lParam, INFINITE, error); });
}

void ForgetChannelsInChild() {
  // A new, empty cache over the old one, which is not destroyed.
  KeepInherited(cached);
  ::new (static_cast<void*>(&cached)) std::vector<std::unique_ptr<Channel>>();
}

}  // namespace ketra::rt

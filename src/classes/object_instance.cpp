#include "classes/object_instance.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "classes/exception.h"

namespace ketra::classes {

namespace {

struct Slot {
  // Written under the pool's mutex while the slot is free; read without it by the window's
  // thread, which can only reach the slot through a window created after the write.
  TWndMethod method;
  bool inUse = false;  // guarded by the pool's mutex
};

class Pool {
 public:
  Pool() {
    free_.reserve(kObjectInstanceCount);
    // Lowest index on top, so stubs are handed out in address-table order.
    for (std::size_t i = kObjectInstanceCount; i-- > 0;) free_.push_back(i);
  }

  std::size_t Take(TWndMethod method) {
    std::lock_guard lock(mutex_);
    if (free_.empty()) {
      throw Exception("No window procedure stub is free: all " +
                      std::to_string(kObjectInstanceCount) + " are bound to windows");
    }
    const std::size_t index = free_.back();
    free_.pop_back();
    slots_[index].method = std::move(method);
    slots_[index].inUse = true;
    return index;
  }

  void Give(std::size_t index) {
    TWndMethod released;  // destroyed after the lock is dropped
    std::lock_guard lock(mutex_);
    if (!slots_[index].inUse) {
      throw Exception("FreeObjectInstance: this window procedure stub has been freed already");
    }
    released = std::exchange(slots_[index].method, nullptr);
    slots_[index].inUse = false;
    free_.push_back(index);
  }

  rt::LRESULT Call(std::size_t index, rt::UINT msg, rt::WPARAM wParam, rt::LPARAM lParam) {
    TMessage message{msg, wParam, lParam};
    if (const TWndMethod& method = slots_[index].method) method(message);
    return message.Result;
  }

 private:
  std::mutex mutex_;
  std::array<Slot, kObjectInstanceCount> slots_;
  std::vector<std::size_t> free_;  // guarded by mutex_
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

template <std::size_t Index>
rt::LRESULT Stub(rt::HWND, rt::UINT msg, rt::WPARAM wParam, rt::LPARAM lParam) {
  return ThePool().Call(Index, msg, wParam, lParam);
}

template <std::size_t... Index>
constexpr std::array<rt::WNDPROC, sizeof...(Index)> MakeStubs(std::index_sequence<Index...>) {
  return {&Stub<Index>...};
}

constexpr std::array<rt::WNDPROC, kObjectInstanceCount> kStubs =
    MakeStubs(std::make_index_sequence<kObjectInstanceCount>{});

// Stub addresses in ascending order with their slot, for finding a stub's slot again.
using AddressIndex = std::vector<std::pair<std::uintptr_t, std::size_t>>;

const AddressIndex& StubsByAddress() {
  static const AddressIndex byAddress = [] {
    AddressIndex sorted;
    sorted.reserve(kObjectInstanceCount);
    for (std::size_t i = 0; i < kObjectInstanceCount; ++i) {
      sorted.emplace_back(reinterpret_cast<std::uintptr_t>(kStubs[i]), i);
    }
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }();
  return byAddress;
}

}  // namespace

rt::WNDPROC MakeObjectInstance(TWndMethod method) {
  return kStubs[ThePool().Take(std::move(method))];
}

void FreeObjectInstance(rt::WNDPROC stub) {
  if (stub == nullptr) return;
  const auto address = reinterpret_cast<std::uintptr_t>(stub);
  const AddressIndex& byAddress = StubsByAddress();
  const auto found = std::lower_bound(byAddress.begin(), byAddress.end(),
                                      std::make_pair(address, std::size_t{0}));
  if (found == byAddress.end() || found->first != address) {
    throw Exception("FreeObjectInstance: this window procedure is not a stub of the pool");
  }
  ThePool().Give(found->second);
}

}  // namespace ketra::classes

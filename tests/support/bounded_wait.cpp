#include "support/bounded_wait.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ketra::test {

// Shared by the waiting thread (which sets `ended`) and the watchdog (which waits for it).
struct WaitBound::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
};

void FailWaiting(const std::string& what, std::chrono::milliseconds bound) {
  const std::string words = "timed out after " + std::to_string(bound.count()) + " ms waiting for " + what;
  // Both: the failure for GoogleTest's account, stderr in case that never gets written.
  ADD_FAILURE() << words;
  std::fprintf(stderr, "%s; aborting, as the thread waited for still runs\n", words.c_str());
  std::fflush(nullptr);
  std::abort();
}

WaitBound::WaitBound(std::string what, std::chrono::milliseconds bound) : state_(std::make_unique<State>()) {
  watchdog_ = std::thread([state = state_.get(), what = std::move(what), bound] {
    std::unique_lock lock(state->mutex);
    if (!state->changed.wait_for(lock, bound, [state] { return state->ended; })) FailWaiting(what, bound);
  });
}

WaitBound::~WaitBound() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->ended = true;
  }
  state_->changed.notify_one();
  watchdog_.join();
}

}  // namespace ketra::test

/*
 * Gives the one hand-over interface three forms: counting in the caller, a futex word, or a mutex
 * with a condition variable. In the last two the constructor starts M, which sleeps until there is
 * a request or a quit. Run posts one request and sleeps until M has counted it, so at most one is
 * ever open. The destructor posts the quit and joins M, so it must not overlap a Run.
 */
#include "floors/hand_over.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sys/futex.h"

namespace ketra::bench {

namespace {

namespace futex = ketra::sys::futex;

class Inline final : public HandOver {
 public:
  void Run() override { ++count_; }
  std::uint64_t Count() const override { return count_; }

 private:
  std::uint64_t count_ = 0;  // W
};

class FutexHandOver final : public HandOver {
 public:
  FutexHandOver() : m_([this] { Serve(); }) {}
  ~FutexHandOver() override {
    // Overwrites whatever the word holds; a request still open would be lost uncounted.
    state_.store(kQuit);
    futex::WakeOne(&state_);
    m_.join();
  }

  void Run() override {
    // Stored before the wake, so that M finds the request when it looks. The loop below checks the
    // word again after each wait, so waking early does no harm.
    state_.store(kRequest);
    futex::WakeOne(&state_);
    while (state_.load() == kRequest) (void)futex::Wait(state_, kRequest);
  }
  std::uint64_t Count() const override { return count_.load(); }

 private:
  static constexpr std::uint32_t kIdle = 0, kRequest = 1, kDone = 2, kQuit = 3;

  void Serve() {
    for (;;) {
      std::uint32_t s = state_.load();
      // Waits on the value just read, because the idle word varies: kIdle before the first
      // request, kDone after each one.
      while (s != kRequest && s != kQuit) {
        (void)futex::Wait(state_, s);
        s = state_.load();
      }
      if (s == kQuit) return;
      // Relaxed is enough: the store of kDone that follows publishes the count to W, which reads
      // that word before Run returns.
      count_.fetch_add(1, std::memory_order_relaxed);
      state_.store(kDone);
      futex::WakeOne(&state_);
    }
  }

  std::atomic<std::uint32_t> state_{kIdle};  // written by W (request, quit) and M (done)
  std::atomic<std::uint64_t> count_{0};      // written by M
  std::thread m_;                            // declared last: starts once the words exist
};

class CondVarHandOver final : public HandOver {
 public:
  CondVarHandOver() : m_([this] { Serve(); }) {}
  ~CondVarHandOver() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    m_.join();
  }

  void Run() override {
    std::unique_lock lock(mutex_);
    requested_ = true;
    // W still holds the mutex, so M can go on only when the wait below releases it.
    changed_.notify_all();
    changed_.wait(lock, [this] { return !requested_; });
  }
  std::uint64_t Count() const override {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // The condition is tested before sleeping, so a request made before M first gets here is not
      // missed.
      changed_.wait(lock, [this] { return requested_ || quit_; });
      if (quit_) return;
      ++count_;
      requested_ = false;
      changed_.notify_all();
    }
  }

  mutable std::mutex mutex_;  // guards the three below
  std::condition_variable changed_;
  bool requested_ = false;
  bool quit_ = false;
  std::uint64_t count_ = 0;
  std::thread m_;  // declared last: starts once the rest exists
};

}  // namespace

std::unique_ptr<HandOver> MakeHandOver(HandOverKind kind) {
  switch (kind) {
    case HandOverKind::kNone:
      return std::make_unique<Inline>();
    case HandOverKind::kFutex:
      return std::make_unique<FutexHandOver>();
    case HandOverKind::kCondVar:
      return std::make_unique<CondVarHandOver>();
  }
  return nullptr;
}

std::string Describe(HandOverKind kind) {
  switch (kind) {
    case HandOverKind::kNone:
      return "none";
    case HandOverKind::kFutex:
      return "futex";
    case HandOverKind::kCondVar:
      return "condvar";
  }
  return "?";
}

std::optional<HandOverKind> HandOverKindNamed(const std::string& word) {
  // Tries each kind against Describe, so the words are spelled in one place; a new kind must be
  // added to this list too.
  for (const HandOverKind kind : {HandOverKind::kNone, HandOverKind::kFutex, HandOverKind::kCondVar}) {
    if (Describe(kind) == word) return kind;
  }
  return std::nullopt;
}

}  // namespace ketra::bench

#include "classes/synchronize.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <thread>

#include "classes/errno_text.h"
#include "classes/exception.h"
#include "classes/futex.h"

namespace ketra::classes {

namespace {

// A request's progress; the word its waiter sleeps on.
enum : std::uint32_t {
  kPending = 0,   // queued, waiter still awake
  kSleeping = 1,  // queued, waiter asleep on the futex: completion must wake it
  kDone = 2,      // run; `error` is final
};

// How long a waiter spins before it sleeps (SpinUntilDone).
constexpr std::chrono::microseconds kSpinBudget{20};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Lives on the stack of the thread that waits for it.
struct Request {
  void (*invoke)(void*);
  void* context;
  std::exception_ptr error;  // written by the main thread before `state` becomes kDone
  std::atomic<std::uint32_t> state{kPending};
  Request* next = nullptr;  // link in the queue, newest first
};

// The queue is a lock-free stack: any thread pushes, only the main thread takes everything.
constinit std::atomic<Request*> queueHead{nullptr};
// Set by the first request after the main thread last looked; that request writes the eventfd.
constinit std::atomic<bool> wakePending{false};
// 0 until SetMainThread: the process's initial thread (whose id equals the process id).
constinit std::atomic<pid_t> mainThreadId{0};

pid_t CurrentThreadId() {
  thread_local const pid_t id = gettid();
  return id;
}

int CreateWakeFd() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw Exception("Cannot create the main thread's wake-up eventfd: " + ErrnoText(errno));
  return fd;
}

// Process lifetime on purpose: workers may still synchronize while the process ends.
int WakeFd() {
  static const int fd = CreateWakeFd();
  return fd;
}

void WakeMainThread() {
  if (wakePending.exchange(true, std::memory_order_acq_rel)) return;  // a wake is on its way
  const std::uint64_t one = 1;
  // EAGAIN would need 2^64-2 unread wakes: impossible, as every wake is drained before the next.
  while (write(WakeFd(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void DrainWakeFd() {
  std::uint64_t count = 0;
  // EAGAIN just means nothing was written since the last drain (a wake seen twice).
  while (read(WakeFd(), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

void Complete(Request* request) {
  const std::atomic<std::uint32_t>* word = &request->state;
  // After this exchange the waiter may return and its stack frame go: only the address is used.
  if (request->state.exchange(kDone, std::memory_order_acq_rel) == kSleeping) futex::WakeOne(word);
}

// The main thread usually runs a request within microseconds of its wake. Sleeping on the futex
// at once would add a wake-up of this thread to every synchronized call; spinning for a short,
// bounded while takes the result as it lands. Only worth it with another CPU to run the main thread.
bool SpinUntilDone(const Request& request) {
  static const bool worthIt = std::thread::hardware_concurrency() > 1;
  if (!worthIt) return false;
  const auto giveUp = std::chrono::steady_clock::now() + kSpinBudget;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (request.state.load(std::memory_order_acquire) == kDone) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= giveUp) return false;
  }
}

void AwaitCompletion(Request& request) {
  if (SpinUntilDone(request)) return;
  std::uint32_t expected = kPending;
  if (request.state.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
    while (request.state.load(std::memory_order_acquire) != kDone) {
      futex::WaitWhileEqual(request.state, kSleeping);
    }
  }
}

}  // namespace

void SetMainThread() { mainThreadId.store(CurrentThreadId(), std::memory_order_release); }

bool IsMainThread() {
  const pid_t main = mainThreadId.load(std::memory_order_acquire);
  return CurrentThreadId() == (main != 0 ? main : getpid());
}

int SynchronizeWakeFd() { return WakeFd(); }

bool CheckSynchronize() {
  if (!IsMainThread()) {
    throw EThread("CheckSynchronize was called on a thread other than the main thread");
  }
  // Order matters: drain, then reopen the wake, then take the queue. A request pushed after the
  // take finds the wake open and writes the fd again; one pushed before it is taken here.
  DrainWakeFd();
  wakePending.store(false, std::memory_order_seq_cst);
  Request* newestFirst = queueHead.exchange(nullptr, std::memory_order_acq_rel);
  if (newestFirst == nullptr) return false;

  Request* oldestFirst = nullptr;
  while (newestFirst != nullptr) {
    Request* next = newestFirst->next;
    newestFirst->next = oldestFirst;
    oldestFirst = newestFirst;
    newestFirst = next;
  }
  while (oldestFirst != nullptr) {
    Request* request = oldestFirst;
    oldestFirst = request->next;  // read before completion releases the request
    try {
      request->invoke(request->context);
    } catch (...) {
      request->error = std::current_exception();
    }
    Complete(request);
  }
  return true;
}

namespace detail {

void SynchronizeCall(void (*invoke)(void* context), void* context) {
  if (IsMainThread()) {
    invoke(context);
    return;
  }
  Request request{invoke, context, nullptr};
  Request* head = queueHead.load(std::memory_order_relaxed);
  do {
    request.next = head;
    // acq_rel: the acquire half orders this push after the main thread's last take, and so our
    // look at wakePending after its reset.
  } while (!queueHead.compare_exchange_weak(head, &request, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
  WakeMainThread();
  AwaitCompletion(request);
  if (request.error) std::rethrow_exception(request.error);
}

}  // namespace detail

void Synchronize(const std::function<void()>& method) {
  detail::SynchronizeCall([](void* context) { (*static_cast<const std::function<void()>*>(context))(); },
                          const_cast<std::function<void()>*>(&method));
}

}  // namespace ketra::classes

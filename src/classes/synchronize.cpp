#include "classes/synchronize.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

#include "classes/exception.h"
#include "runtime/base/no_destructor.h"
#include "sys/futex.h"
#include "sys/system.h"
#include "sys/wake_fd.h"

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
// 0 until SetMainThread: the process's initial thread (whose id equals the process id).
constinit std::atomic<pid_t> mainThreadId{0};

pid_t CurrentThreadId() { return static_cast<pid_t>(sys::CurrentThreadId()); }

std::unique_ptr<sys::WakeFd> CreateWakeFd() {
  auto wake = sys::WakeFd::Create();
  if (!wake) throw Exception("Cannot create the main thread's wake-up eventfd: " + wake.error().Text());
  return std::move(*wake);
}

// Process lifetime on purpose: workers may still synchronize while the process ends.
sys::WakeFd& MainThreadWake() {
  static rt::NoDestructor<std::unique_ptr<sys::WakeFd>> wake(CreateWakeFd());
  return **wake;
}

void Complete(Request* request) {
  const std::atomic<std::uint32_t>* word = &request->state;
  // After this exchange the waiter may return and its stack frame go: only the address is used.
  if (request->state.exchange(kDone, std::memory_order_acq_rel) == kSleeping) sys::futex::WakeOne(word);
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
      (void)sys::futex::Wait(request.state, kSleeping);  // however it ends: look again
    }
  }
}

}  // namespace

void SetMainThread() { mainThreadId.store(CurrentThreadId(), std::memory_order_release); }

std::uint32_t MainThreadId() {
  const pid_t main = mainThreadId.load(std::memory_order_acquire);
  return main != 0 ? static_cast<std::uint32_t>(main) : sys::ProcessId();
}

bool IsMainThread() { return static_cast<std::uint32_t>(CurrentThreadId()) == MainThreadId(); }

int SynchronizeWakeFd() { return MainThreadWake().fd(); }

bool CheckSynchronize() {
  if (!IsMainThread()) {
    throw EThread("CheckSynchronize was called on a thread other than the main thread");
  }
  // Order matters: drain, then reopen the wake, then take the queue. A request pushed after the
  // take finds the wake open and writes the fd again; one pushed before it is taken here.
  MainThreadWake().Drain();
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
    // look at the wake's flag after its reset.
  } while (!queueHead.compare_exchange_weak(head, &request, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
  MainThreadWake().Wake();
  AwaitCompletion(request);
  if (request.error) std::rethrow_exception(request.error);
}

}  // namespace detail

void Synchronize(const std::function<void()>& method) {
  detail::SynchronizeCall([](void* context) { (*static_cast<const std::function<void()>*>(context))(); },
                          const_cast<std::function<void()>*>(&method));
}

}  // namespace ketra::classes

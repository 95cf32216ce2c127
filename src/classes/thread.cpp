#include "classes/thread.h"

#include "classes/exception.h"
#include "sys/futex.h"
#include "sys/result.h"
#include "sys/system.h"

namespace ketra::classes {

namespace {

constinit std::atomic<std::size_t> defaultStackSize{0};

using sys::CurrentThreadId;

[[noreturn]] void RaiseCreationError(int errorNumber) {
  throw EThread("Thread creation error: " + sys::Error(errorNumber).Text());
}

std::unique_ptr<sys::WakeFd> CreateFinishedSignal() {
  auto fd = sys::WakeFd::Create();
  if (!fd) RaiseCreationError(fd.error().code());
  return std::move(*fd);
}

// Owns a pthread attribute object for the length of a Start.
class ThreadAttributes {
 public:
  ThreadAttributes() {
    if (const int error = pthread_attr_init(&attributes_); error != 0) RaiseCreationError(error);
  }
  ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  void SetStackSize(std::size_t bytes) {
    if (const int error = pthread_attr_setstacksize(&attributes_, bytes); error != 0) {
      RaiseCreationError(error);
    }
  }
  const pthread_attr_t* Get() const { return &attributes_; }

 private:
  pthread_attr_t attributes_;
};

}  // namespace

TThread::TThread(bool CreateSuspended)
    : createSuspended_(CreateSuspended), finishedSignal_(CreateFinishedSignal()) {}

TThread::~TThread() {
  if (!Started()) return;
  if (threadId_.load(std::memory_order_acquire) == CurrentThreadId()) {
    // Freed by its own worker (FreeOnTerminate): nobody will join it.
    pthread_detach(pthread_self());
    return;
  }
  // As the platform does for a worker still running: ask it to stop and wait for its end. Only
  // Terminate is used, which wakes nothing: a worker blocked for messages needs one first.
  Terminate();
  try {
    WaitFor();
  } catch (...) {
    // WaitFor only fails before it has joined (e.g. poll failing): join without serving
    // Synchronize rather than leave a joinable thread behind.
    Join();
  }
}

void TThread::AfterConstruction() {
  TObject::AfterConstruction();
  if (!createSuspended_) Start();
}

void TThread::BeforeDestruction() {
  // The wait of the destructor, done here while the derived parts still exist for Execute.
  if (Started() && threadId_.load(std::memory_order_acquire) != CurrentThreadId() && !Finished()) {
    Terminate();
    WaitFor();
  }
  TObject::BeforeDestruction();
}

void TThread::Start() {
  if (started_.exchange(true, std::memory_order_acq_rel)) {
    throw EThread("Cannot start a thread that has already been started");
  }
  try {
    ThreadAttributes attributes;
    if (const std::size_t bytes = defaultStackSize.load(std::memory_order_relaxed); bytes != 0) {
      attributes.SetStackSize(bytes);
    }
    if (const int error = pthread_create(&handle_, attributes.Get(), &ThreadProc, this); error != 0) {
      RaiseCreationError(error);
    }
  } catch (...) {
    started_.store(false, std::memory_order_release);
    throw;
  }
  startReturned_.store(1, std::memory_order_release);
  sys::futex::WakeAll(&startReturned_);
}

void* TThread::ThreadProc(void* param) {
  auto* self = static_cast<TThread*>(param);
  self->threadId_.store(CurrentThreadId(), std::memory_order_release);
  sys::futex::WakeAll(&self->threadId_);

  try {
    if (!self->Terminated()) self->Execute();
  } catch (...) {
    self->fatalException_ = std::current_exception();
  }

  const bool freeItself = self->FreeOnTerminate();
  self->finished_.store(true, std::memory_order_release);
  self->finishedSignal_->Wake();
  if (freeItself) {
    // Start may still be on its way out of pthread_create, writing into the object.
    while (self->startReturned_.load(std::memory_order_acquire) == 0) {
      (void)sys::futex::Wait(self->startReturned_, 0);  // however it ends: look again
    }
    try {
      self->Free();
    } catch (...) {
      // Nobody holds the object any more, so nobody could be told.
    }
  }
  return nullptr;
}

void TThread::WaitFor() {
  if (!Started()) throw EThread("Cannot wait for a thread that has not been started");
  if (threadId_.load(std::memory_order_acquire) == CurrentThreadId()) {
    throw EThread("A thread cannot wait for its own end");
  }
  if (IsMainThread()) {
    // Serve Synchronize requests until the worker has ended: a worker that synchronizes while
    // we wait for it would otherwise never end.
    pollfd fds[2] = {{finishedSignal_->fd(), POLLIN, 0}, {SynchronizeWakeFd(), POLLIN, 0}};
    for (;;) {
      CheckSynchronize();
      if (Finished()) break;
      if (auto ready = sys::Poll(fds, sys::Deadline::Never()); !ready) {
        throw EThread("Cannot wait for the thread: " + ready.error().Text());
      }
    }
  }
  Join();
}

void TThread::Join() {
  std::call_once(joinOnce_, [this] { pthread_join(handle_, nullptr); });
}

std::uint32_t TThread::ThreadID() const {
  if (!Started()) return 0;
  std::uint32_t id = 0;
  while ((id = threadId_.load(std::memory_order_acquire)) == 0) {
    (void)sys::futex::Wait(threadId_, 0);  // however it ends: look again
  }
  return id;
}

void TThread::SetDefaultStackSize(std::size_t bytes) {
  defaultStackSize.store(bytes, std::memory_order_relaxed);
}

}  // namespace ketra::classes

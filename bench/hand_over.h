// The hand-over of the bare chain's floor: thread W, holding a request, gets thread M to do the
// request's work (count it) and waits until M has done so. Each kind is the least that such a
// hand-over costs with its mechanism; the runtime and the forms layer do the same job with more
// bookkeeping, so the end-to-end figures are set against these.
//
//   kNone      W counts itself (no M): the bare socket ping-pong
//   kFutex     M sleeps on a futex word; W flips it and sleeps on it until M flips it back
//   kCondVar   the same with a mutex and a condition variable
//   kQtBlocking  M is Qt's main thread: W calls QLineEdit::setText there through
//              Qt::BlockingQueuedConnection; the main thread must be running Qt's event loop
//
// Threads: Run on W only, one call at a time; the object is made and destroyed on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QLineEdit;

namespace ketra::bench {

enum class HandOverKind { kNone, kFutex, kCondVar, kQtBlocking };

class HandOver {
 public:
  virtual ~HandOver() = default;
  // Has M count one request; returns once it has.
  virtual void Run() = 0;
  // How many requests M has counted.
  virtual std::uint64_t Count() const = 0;
};

// `edit` is used by kQtBlocking only and must outlive the hand-over.
std::unique_ptr<HandOver> MakeHandOver(HandOverKind kind, QLineEdit* edit);

std::string Describe(HandOverKind kind);

}  // namespace ketra::bench

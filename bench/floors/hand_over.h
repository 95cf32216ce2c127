// The hand-over of the bare chain's floor: thread W, holding a request, gets thread M to do the
// request's work (count it) and waits until M has done so. Each kind is the least that such a
// hand-over costs with its mechanism; the runtime and the forms layer do the same job with more
// bookkeeping, so the end-to-end figures are set against these.
//
//   kNone      W counts itself (no M): the bare socket ping-pong
//   kFutex     M sleeps on a futex word; W flips it and sleeps on it until M flips it back
//   kCondVar   the same with a mutex and a condition variable
//
// MakeQtBlockingHandOver (qt_hand_over.h) is the fourth kind, with M = Qt's main thread.
//
// Threads: Run on W only, one call at a time; the object is made and destroyed on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ketra::bench {

enum class HandOverKind { kNone, kFutex, kCondVar };

class HandOver {
 public:
  virtual ~HandOver() = default;
  // Has M count one request; returns once it has.
  virtual void Run() = 0;
  // How many requests M has counted.
  virtual std::uint64_t Count() const = 0;
};

std::unique_ptr<HandOver> MakeHandOver(HandOverKind kind);

std::string Describe(HandOverKind kind);
// The kind named by Describe's word for it ("none", "futex", "condvar"), if any.
std::optional<HandOverKind> HandOverKindNamed(const std::string& word);

}  // namespace ketra::bench

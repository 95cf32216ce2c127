// The outcome of a system call: a value, or the errno it failed with. Every wrapper of the
// system layer returns one, so that callers pass the reason on instead of reading a global
// errno that the next call may already have overwritten.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace ketra::sys {

// An errno value, kept.
class Error {
 public:
  explicit Error(int code) : code_(code) {}
  // The calling thread's errno, as it is now.
  static Error FromErrno();

  int code() const { return code_; }
  // The system's words for it ("Too many open files").
  std::string Text() const;
  // Out of descriptors, for the process (EMFILE) or the whole system (ENFILE).
  bool IsOutOfDescriptors() const;

 private:
  int code_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(error) {}         // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  Error error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(error), ok_(false) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  Error error() const {
    assert(!ok_);
    return error_;
  }

 private:
  Error error_{0};
  bool ok_ = true;
};

}  // namespace ketra::sys

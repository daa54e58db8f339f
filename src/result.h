// Result<T>: a value or a human-readable failure text. Expected failures
// (bad specification, bad pattern, failed parse) travel as Result; only
// violated invariants throw.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tavrel {

// The failure a Result is built from: passing an Err to a Result constructor makes a failed result
// carrying its message.
struct Err {
  std::string message;
};

// Holds the value at variant index 0 or the message at index 1. value(), operator-> and operator*
// on a failed result make std::get throw std::bad_variant_access, and so does error() on a
// successful one.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err e) : v_(std::in_place_index<1>, std::move(e.message)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  // On an rvalue result, moves the value out, so a temporary result can hand its value over
  // without a copy.
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_); }
  // Moves the message out; the result still reports failure afterwards, but its message is then
  // moved-from.
  std::string&& take_error() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, std::string> v_;
};

// With no value to hold, failure is a flag beside the message. A default-built status is ok and
// its message is empty.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Err e) : err_(std::move(e.message)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return err_; }
  // On an ok status this yields the empty string.
  std::string&& take_error() { return std::move(err_); }

 private:
  std::string err_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace tavrel

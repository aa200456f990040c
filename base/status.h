// Failures as values. A Status is either OK or carries the error text that a
// page call answers in its error envelope. Result<T> is a value or a Status.
// Neither throws; callers test ok() before touching the value.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace kestrova {

class Status {
 public:
  Status() = default;  // OK
  static Status OK() { return Status(); }
  static Status Error(std::string message) {
    Status s;
    s.error_ = std::move(message);
    return s;
  }

  bool ok() const { return !error_.has_value(); }
  // The error text; empty for OK.
  const std::string& message() const {
    static const std::string kEmpty;
    return error_ ? *error_ : kEmpty;
  }

 private:
  std::optional<std::string> error_;
};

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {  // NOLINT: implicit by design
    assert(!status_.ok() && "Result from an OK status needs a value");
  }

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  const std::string& message() const { return status_.message(); }

  // Requires ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }

 private:
  Status status_;
  std::optional<T> value_;
};

inline const Status& StatusOf(const Status& s) { return s; }
template <typename T>
const Status& StatusOf(const Result<T>& r) { return r.status(); }

// Early return of the Status of a failed Status or Result expression.
#define KV_RETURN_IF_ERROR(expr)                                   \
  do {                                                             \
    const auto& _kv_st = (expr);                                   \
    if (!_kv_st.ok()) return ::kestrova::StatusOf(_kv_st);         \
  } while (0)

}  // namespace kestrova

// Status inside rastercore: a small result type carrying either a value or a negative code.
//
// Each module of the library has its code range as an enum class (codes.h); codes coming from
// another module pass through unchanged, so a Result carries the plain int32 value that the
// exports finally return.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace kq::raster {

template <class E>
concept CodeEnum = std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, std::int32_t>;

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  template <CodeEnum E>
  Result(E code) : code_(static_cast<std::int32_t>(code)) {}  // NOLINT
  static Result FromCode(std::int32_t code) { return Result(code, 0); }

  bool ok() const { return code_ >= 0; }
  std::int32_t code() const { return code_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  Result(std::int32_t code, int) : code_(code) {}
  std::optional<T> value_;
  std::int32_t code_ = 0;
};

// A result without a value: 0 (success) or a negative code.
class [[nodiscard]] Status {
 public:
  Status() = default;
  template <CodeEnum E>
  Status(E code) : code_(static_cast<std::int32_t>(code)) {}  // NOLINT
  static Status FromCode(std::int32_t code) { return Status(code, 0); }
  static Status Ok() { return Status(); }

  bool ok() const { return code_ >= 0; }
  std::int32_t code() const { return code_; }

 private:
  Status(std::int32_t code, int) : code_(code < 0 ? code : 0) {}
  std::int32_t code_ = 0;
};

// Keeps the first failure of a sequence of steps that all run.
class FirstFailure {
 public:
  void Note(Status s) {
    if (!s.ok() && first_.ok()) first_ = s;
  }
  Status result() const { return first_; }

 private:
  Status first_;
};

}  // namespace kq::raster

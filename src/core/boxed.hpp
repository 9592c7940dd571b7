/*
 * Gives an optional-like interface over a unique_ptr, so an absent value is a null pointer and a
 * present one is a single heap object. Copying allocates a new object holding a copy of the value,
 * while moving hands over the pointer and leaves the source empty. Assigning a value reuses the
 * existing object when there is one. Equality follows std::optional: two empty boxes are equal,
 * and a box equals a plain value only when it holds an equal one.
 */
#pragma once
// An optional value kept on the heap: one pointer wide when absent, for the
// seldom-set members of records that are held by the million (notices).
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace gtfs_core {

template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(std::nullopt_t) {}
  // Implicit, so a plain T can be passed wherever a Boxed<T> is expected.
  Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Boxed(std::optional<T> value) {
    if (value) p_ = std::make_unique<T>(std::move(*value));
  }
  Boxed(const Boxed& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    // Self-assignment returns without allocating; otherwise an empty source empties this box.
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }
  // Boxed and nullopt are excluded so that they reach the copy, move and reset overloads instead
  // of this one.
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
           !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
           std::is_constructible_v<T, U&&>) Boxed&
  operator=(U&& value) {
    // A present value is assigned in place, keeping the same heap object; only an empty box
    // allocates.
    if (p_)
      *p_ = std::forward<U>(value);
    else
      p_ = std::make_unique<T>(std::forward<U>(value));
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    // Always allocates, even when a value is present, so references taken to the old value no
    // longer refer to the held one.
    p_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *p_;
  }
  void reset() { p_.reset(); }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // As with std::optional, the box must hold a value; unlike value(), nothing is checked.
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T& value() {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  const T& value() const {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }

  const T* get() const { return p_.get(); }
  // A copy, for code written against std::optional.
  std::optional<T> to_optional() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

  template <class U>
  T value_or(U&& fallback) const {
    // Returns a copy of the held value, or the fallback converted to T.
    return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const Boxed& a, std::nullopt_t) { return !a.has_value(); }
  friend bool operator==(const Boxed& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  // Like std::optional: equal to a value only when present and equal.
  template <class U>
  requires(!std::is_same_v<U, Boxed> && !std::is_same_v<U, std::nullopt_t> &&
           !std::is_same_v<U, std::optional<T>> &&
           requires(const T& t, const U& u) { t == u; }) friend bool
  operator==(const Boxed& a, const U& value) {
    return a.has_value() && *a == value;
  }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace gtfs_core

#pragma once
// An optional text kept on the heap in one block with its length: one pointer
// wide when absent and one allocation when present, for the seldom-set texts
// of records held by the million (notices). Read as a std::string_view.
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace gtfs_core {

class BoxedText {
 public:
  BoxedText() = default;
  BoxedText(std::nullopt_t) {}
  template <class S>
  requires std::is_convertible_v<const S&, std::string_view> BoxedText(const S& text) {
    set(text);
  }
  BoxedText(const std::optional<std::string>& text) {
    if (text) set(*text);
  }
  BoxedText(const BoxedText& other) {
    if (other) set(*other);
  }
  BoxedText(BoxedText&&) noexcept = default;
  BoxedText& operator=(const BoxedText& other) {
    if (this != &other) other ? set(*other) : reset();
    return *this;
  }
  BoxedText& operator=(BoxedText&&) noexcept = default;
  BoxedText& operator=(std::nullopt_t) {
    reset();
    return *this;
  }

  std::string_view emplace(std::string_view text) {
    set(text);
    return **this;
  }
  void reset() { block_.reset(); }

  bool has_value() const { return block_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  std::string_view operator*() const {
    std::size_t size = 0;
    std::memcpy(&size, block_.get(), sizeof size);
    return {block_.get() + sizeof size, size};
  }
  // Member access on the text, as on a std::string_view.
  struct Arrow {
    std::string_view text;
    const std::string_view* operator->() const { return &text; }
  };
  Arrow operator->() const { return {**this}; }
  std::string value_or(std::string_view fallback) const {
    return std::string(has_value() ? **this : fallback);
  }
  std::optional<std::string> to_optional() const {
    return has_value() ? std::optional<std::string>(**this) : std::nullopt;
  }

  friend bool operator==(const BoxedText& a, const BoxedText& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const BoxedText& a, std::nullopt_t) { return !a.has_value(); }
  friend bool operator==(const BoxedText& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  // Like std::optional: equal to a text only when present and equal.
  template <class S>
  requires std::is_convertible_v<const S&, std::string_view>
  friend bool operator==(const BoxedText& a, const S& text) {
    return a.has_value() && *a == std::string_view(text);
  }

 private:
  // The new block is filled before the old one goes: `text` may view it.
  void set(std::string_view text) {
    const std::size_t size = text.size();
    auto block = std::make_unique_for_overwrite<char[]>(sizeof size + size);
    std::memcpy(block.get(), &size, sizeof size);
    if (size != 0) std::memcpy(block.get() + sizeof size, text.data(), size);
    block_ = std::move(block);
  }

  std::unique_ptr<char[]> block_;
};

}  // namespace gtfs_core

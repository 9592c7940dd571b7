#pragma once
// Records built by hand whose text fields are views need text that outlives
// them: kept_text keeps a copy until the test binary exits.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace test_support {

inline std::string_view kept_text(std::string text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(text));
}

inline std::optional<std::string_view> kept_text(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return kept_text(std::move(*text));
}

}  // namespace test_support

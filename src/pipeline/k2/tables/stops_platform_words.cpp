/*
 * Tells whether a text holds one of twelve lower-case platform words as a whole word, by
 * lower-casing the text and splitting it at every code point that is not alphanumeric.
 */
#include "pipeline/k2/tables/stops_platform_words.hpp"

#include <array>
#include <string>

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::stops {
namespace {

constexpr std::array<std::string_view, 12> kPlatformWords = {
    "voie",  "quai",   "spor",  "track",   "gleis",    "peron",
    "anden", "perron", "andén", "binario", "platform", "plataforma"};

bool is_platform_word(std::string_view word) {
  for (const auto w : kPlatformWords)
    if (word == w) return true;
  return false;
}

}  // namespace

bool has_platform_word(std::string_view text) {
  const std::string lower = gtfs_platform::to_lower_full(text);
  const std::string_view s = lower;
  std::size_t word_start = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t c = gtfs_platform::decode_utf8(s, i, len);
    if (!gtfs_platform::is_alphanumeric(c)) {
      // Each separator closes the word begun at word_start; two separators in a row give an empty
      // word, which matches nothing.
      if (is_platform_word(s.substr(word_start, i - word_start))) return true;
      word_start = i + len;
    }
    i += len;
  }
  // The last word has no separator after it, so it is checked here.
  return is_platform_word(s.substr(word_start));
}

}  // namespace gtfs_pipeline::k2::stops

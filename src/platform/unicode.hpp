#pragma once
// White_Space trimming and UTF-8 helpers shared by every stage.
#include <cstddef>
#include <string>
#include <string_view>

namespace gtfs_platform {

// Unicode White_Space property (U+FEFF is not white space).
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes one UTF-8 scalar at s[i]; returns the code point and sets len to its
// byte length. Invalid sequences give U+FFFD with len 1.
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len);

// Number of characters (Unicode scalar values) of a text; a byte that starts
// no valid sequence counts as one character.
std::size_t char_count(std::string_view s);

namespace unicode_detail {
// A byte that is visible ASCII can neither be white space nor part of a
// multi-byte white-space sequence.
constexpr bool is_visible_ascii(char c) { return c > 0x20 && c < 0x7F; }
std::string_view trim_white_space_at_ends(std::string_view s);
}  // namespace unicode_detail

// s without White_Space at both ends (a view into s). Inline for the common
// cell that starts and ends with visible ASCII and needs no trimming.
inline std::string_view trim_white_space(std::string_view s) {
  using unicode_detail::is_visible_ascii;
  if (s.empty() || (is_visible_ascii(s.front()) && is_visible_ascii(s.back()))) return s;
  return unicode_detail::trim_white_space_at_ends(s);
}

// True when trimming would change s.
inline bool has_outer_white_space(std::string_view s) {
  return trim_white_space(s).size() != s.size();
}

// The Unicode Alphabetic property.
bool is_alphabetic(char32_t c);

// The Unicode Uppercase and Lowercase properties.
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

// Unicode letters and numbers (Alphabetic, or general category Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// Full Unicode lower-casing (root locale; one character may become several).
std::string to_lower_full(std::string_view s);

// Full lower-casing of every character on its own, without context: a capital
// sigma always becomes σ, also where to_lower_full writes the final ς.
std::string to_lower_each_char(std::string_view s);

}  // namespace gtfs_platform

#pragma once
// White_Space trimming and UTF-8 helpers shared by every stage.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ascii.hpp"

namespace gtfs_platform {

// Unicode White_Space property (U+FEFF is not white space).
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace unicode_detail {
char32_t decode_utf8_sequence(std::string_view s, std::size_t i, std::size_t& len);
}  // namespace unicode_detail

// Decodes one UTF-8 scalar at s[i]; returns the code point and sets len to its
// byte length. Invalid sequences give U+FFFD with len 1. Inline for ASCII, the
// byte most texts are made of.
inline char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  return unicode_detail::decode_utf8_sequence(s, i, len);
}

// Appends the UTF-8 form of the scalar c.
void append_utf8(std::string& out, char32_t c);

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

namespace unicode_detail {
// The properties below for characters beyond ASCII, looked up in ICU.
bool has_alphabetic_property(char32_t c);
bool has_uppercase_property(char32_t c);
bool has_lowercase_property(char32_t c);
bool has_alphanumeric_property(char32_t c);
constexpr bool is_ascii(char32_t c) { return c < 0x80; }
}  // namespace unicode_detail

// The Unicode Alphabetic property. In ASCII it holds for the letters alone, and
// Uppercase and Lowercase for A-Z and a-z.
inline bool is_alphabetic(char32_t c) {
  return unicode_detail::is_ascii(c) ? is_ascii_alpha(static_cast<char>(c))
                                     : unicode_detail::has_alphabetic_property(c);
}

// The Unicode Uppercase and Lowercase properties.
inline bool is_uppercase(char32_t c) {
  return unicode_detail::is_ascii(c) ? is_ascii_upper(static_cast<char>(c))
                                     : unicode_detail::has_uppercase_property(c);
}
inline bool is_lowercase(char32_t c) {
  return unicode_detail::is_ascii(c) ? (c >= U'a' && c <= U'z')
                                     : unicode_detail::has_lowercase_property(c);
}

// Unicode letters and numbers (Alphabetic, or general category Nd, Nl, No).
inline bool is_alphanumeric(char32_t c) {
  return unicode_detail::is_ascii(c) ? is_ascii_alnum(static_cast<char>(c))
                                     : unicode_detail::has_alphanumeric_property(c);
}

// Full Unicode lower-casing (root locale; one character may become several).
std::string to_lower_full(std::string_view s);

// Full lower-casing of every character on its own, without context: a capital
// sigma always becomes σ, also where to_lower_full writes the final ς.
std::string to_lower_each_char(std::string_view s);

}  // namespace gtfs_platform

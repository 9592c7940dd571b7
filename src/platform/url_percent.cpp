/*
 * Each encode set is a predicate over one byte. Every byte outside printable ASCII is in all sets,
 * and the sets then nest: path extends query, and userinfo extends path, while fragment and
 * special query each add their own few bytes. append_percent_encoded asks in_percent_encode_set
 * and writes either the byte or its %XX form. percent_decode undoes the encoding without regard to
 * any set.
 */
#include "platform/url_percent.hpp"

#include "platform/ascii.hpp"

namespace gtfs_platform {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool in_fragment_extra(unsigned char b) {
  return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}

bool in_query_extra(unsigned char b) {
  return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool in_path_extra(unsigned char b) {
  return in_query_extra(b) || b == '?' || b == '`' || b == '{' || b == '}';
}

bool in_userinfo_extra(unsigned char b) {
  return in_path_extra(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || b == '[' ||
         b == '\\' || b == ']' || b == '^' || b == '|';
}

}  // namespace

bool in_percent_encode_set(unsigned char b, PercentEncodeSet set) {
  // Controls, DEL and every byte at 0x80 or above are encoded in all sets, so the switch only has
  // to decide for printable ASCII.
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case PercentEncodeSet::C0Control:
      return false;
    case PercentEncodeSet::Fragment:
      return in_fragment_extra(b);
    case PercentEncodeSet::Query:
      return in_query_extra(b);
    case PercentEncodeSet::SpecialQuery:
      return in_query_extra(b) || b == '\'';
    case PercentEncodeSet::Path:
      return in_path_extra(b);
    case PercentEncodeSet::Userinfo:
      return in_userinfo_extra(b);
  }
  // Reached only for a value outside the enumerators, which is then treated as needing encoding.
  return true;
}

void append_percent_encoded(std::string& out, unsigned char b, PercentEncodeSet set) {
  if (!in_percent_encode_set(b, set)) {
    out += static_cast<char>(b);
    return;
  }
  out += '%';
  // High nibble first, so byte 0xE9 is written as %E9.
  out += kUpperHex[b >> 4];
  out += kUpperHex[b & 0x0F];
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Two bytes must follow the %, so a trailing "%4" or a lone "%" is copied literally.
    if (s[i] == '%' && i + 2 < s.size() && is_ascii_hex_digit(s[i + 1]) &&
        is_ascii_hex_digit(s[i + 2])) {
      out += static_cast<char>(hex_digit_value(s[i + 1]) * 16 + hex_digit_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace gtfs_platform

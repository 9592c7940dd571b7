#include "platform/unicode.hpp"

#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include "platform/ascii.hpp"

namespace gtfs_platform {

char32_t unicode_detail::decode_utf8_sequence(std::string_view s, std::size_t i,
                                              std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t n;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else
    return 0xFFFD;
  if (i + n > s.size()) return 0xFFFD;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  len = n;
  return cp;
}

void append_utf8(std::string& out, char32_t c) {
  // Encoded into a local buffer first, so that the string grows once.
  char bytes[4];
  std::size_t n = 0;
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.append(bytes, n);
}

std::size_t char_count(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    std::size_t len = 0;
    decode_utf8(s, i, len);
    i += len;
  }
  return count;
}

namespace {

// Whether a byte can start a white-space scalar: ASCII, or the lead byte of
// U+0085 and U+00A0 (C2), U+1680 (E1), U+2000-U+205F (E2) or U+3000 (E3).
// Other texts, Japanese and most accented ones, then need no decoding.
bool can_lead_white_space(char b) {
  const auto u = static_cast<unsigned char>(b);
  return u < 0x80 || u == 0xC2 || u == 0xE1 || u == 0xE2 || u == 0xE3;
}

// Byte length of the white-space scalar that ends at s[end-1], or 0.
std::size_t trailing_space_len(std::string_view s, std::size_t end) {
  std::size_t start = end;
  // Step back over continuation bytes (at most 3) to the lead byte.
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  if (!can_lead_white_space(s[start])) return 0;
  std::size_t len = 0;
  const char32_t c = decode_utf8(s, start, len);
  if (start + len != end) return 0;
  return is_white_space(c) ? len : 0;
}

}  // namespace

std::string_view unicode_detail::trim_white_space_at_ends(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && can_lead_white_space(s[b])) {
    std::size_t len = 0;
    const char32_t c = decode_utf8(s, b, len);
    if (!is_white_space(c)) break;
    b += len;
  }
  std::size_t e = s.size();
  while (e > b) {
    const std::size_t len = trailing_space_len(s, e);
    if (len == 0) break;
    e -= len;
  }
  return s.substr(b, e - b);
}

}  // namespace gtfs_platform

namespace gtfs_platform {

bool unicode_detail::has_alphabetic_property(char32_t c) {
  return u_isUAlphabetic(static_cast<UChar32>(c)) != 0;
}

bool unicode_detail::has_uppercase_property(char32_t c) {
  return u_isUUppercase(static_cast<UChar32>(c)) != 0;
}

bool unicode_detail::has_lowercase_property(char32_t c) {
  return u_isULowercase(static_cast<UChar32>(c)) != 0;
}

bool unicode_detail::has_alphanumeric_property(char32_t c) {
  if (has_alphabetic_property(c)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace {

// The empty locale name is ICU's root locale: no language-specific mappings.
constexpr const char* kRootLocale = "";
// The two characters whose full lower case is not their simple one: the
// capital sigma becomes a final ς by its neighbours, İ becomes i and U+0307.
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kCapitalIWithDotAbove = 0x0130;

// End of the run of ASCII bytes that starts at s[from].
std::size_t ascii_run_end(std::string_view s, std::size_t from) {
  while (from < s.size() && static_cast<unsigned char>(s[from]) < 0x80) ++from;
  return from;
}

void append_ascii_lower(std::string& out, std::string_view ascii) {
  const std::size_t from = out.size();
  out.append(ascii);
  // Through a local pointer and count: a char store may alias the string's
  // own fields, which would be reloaded on every byte.
  char* const bytes = out.data() + from;
  const std::size_t count = ascii.size();
  for (std::size_t k = 0; k < count; ++k) bytes[k] = ascii_lower(bytes[k]);
}

std::string icu_to_lower(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out(s.size(), '\0');
  const auto length = static_cast<int32_t>(s.size());
  int32_t needed =
      icu::CaseMap::utf8ToLower(kRootLocale, 0, s.data(), length, out.data(),
                                static_cast<int32_t>(out.size()), nullptr, status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(needed), '\0');
    needed = icu::CaseMap::utf8ToLower(kRootLocale, 0, s.data(), length, out.data(), needed,
                                       nullptr, status);
  }
  if (U_FAILURE(status)) return std::string(s);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

}  // namespace

std::string to_lower_full(std::string_view s) {
  // ASCII lower-cases to ASCII, one byte each. In the root locale every other
  // character's full lower case is its simple one, whatever its neighbours: a
  // per-character lookup, no text-wide ICU call. Bytes that start no valid
  // sequence stay as they are, as in ICU.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t run_end = ascii_run_end(s, i);
    append_ascii_lower(out, s.substr(i, run_end - i));
    i = run_end;
    if (i == s.size()) break;
    std::size_t len = 0;
    const char32_t c = decode_utf8(s, i, len);
    if (c == kCapitalSigma || c == kCapitalIWithDotAbove) return icu_to_lower(s);
    // Ill-formed bytes, and characters that are their own lower case (most
    // of them), are copied as they stand.
    const auto lower =
        len == 1 ? c : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    if (lower == c) {
      out.append(s.substr(i, len));
    } else {
      append_utf8(out, lower);
    }
    i += len;
  }
  return out;
}

// The capital sigma is the one character whose lower case depends on its
// neighbours. Every other mapping is the same in and out of context, so the
// sigmas are lowered first and the rest in one pass.
std::string to_lower_each_char(std::string_view s) {
  constexpr std::string_view kCapitalSigma = "\u03A3";
  constexpr std::string_view kSmallSigma = "\u03C3";
  std::string plain;
  for (std::size_t at = s.find(kCapitalSigma); at != std::string_view::npos;
       at = s.find(kCapitalSigma)) {
    plain.append(s.substr(0, at)).append(kSmallSigma);
    s.remove_prefix(at + kCapitalSigma.size());
  }
  if (plain.empty()) return to_lower_full(s);
  plain.append(s);
  return to_lower_full(plain);
}

}  // namespace gtfs_platform

#include "platform/unicode.hpp"

#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include "platform/ascii.hpp"

namespace gtfs_platform {

char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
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

// Byte length of the white-space scalar that ends at s[end-1], or 0.
std::size_t trailing_space_len(std::string_view s, std::size_t end) {
  std::size_t start = end;
  // Step back over continuation bytes (at most 3) to the lead byte.
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  std::size_t len = 0;
  const char32_t c = decode_utf8(s, start, len);
  if (start + len != end) return 0;
  return is_white_space(c) ? len : 0;
}

}  // namespace

std::string_view unicode_detail::trim_white_space_at_ends(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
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

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_uppercase(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

bool is_lowercase(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE) != 0;
}

bool is_alphanumeric(char32_t c) {
  if (is_alphabetic(c)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace {
// The empty locale name is ICU's root locale: no language-specific mappings.
constexpr const char* kRootLocale = "";
}  // namespace

std::string to_lower_full(std::string_view s) {
  // ASCII lower-cases to ASCII, one byte each; only other texts need ICU.
  bool ascii = true;
  for (const char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  // The static ICU call opens no case map: the root locale is resolved from
  // its empty name on each call, which costs next to nothing.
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

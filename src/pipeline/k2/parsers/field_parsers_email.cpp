/*
 * Gives a heuristic email check. The text must contain exactly one "@", with bounded byte lengths
 * for the local part and the domain. No control or white-space code point may appear anywhere. The
 * local part must be dot-separated non-empty pieces of atext or non-ASCII bytes. The domain needs
 * at least two labels of alphanumerics and inner hyphens, and the last label must be alphabetic
 * and at least two bytes long. Code points are taken with decode_utf8.
 */
#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

constexpr std::size_t kMaxLocalBytes = 64;
constexpr std::size_t kMaxDomainBytes = 255;
constexpr std::size_t kMaxLabelBytes = 63;
constexpr std::size_t kMinLastLabelBytes = 2;
constexpr std::size_t kMinDomainLabels = 2;
// The ASCII characters of RFC 5322 atext besides letters and digits.
constexpr std::string_view kAtextSymbols = "!#$%&'*+-/=?^_`{|}~";

// Covers the C0 controls, DEL and the C1 controls.
constexpr bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

using gtfs_platform::is_alphabetic;

// Calls f(code point) for each scalar of s until f returns false.
template <class F>
bool all_code_points(std::string_view s, F f) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 0;
    const char32_t c = gtfs_platform::decode_utf8(s, i, len);
    if (!f(c)) return false;
    i += len;
  }
  return true;
}

// Splits on "." and calls f(piece) for each piece until f returns false;
// returns the number of pieces seen, or 0 when f rejected one.
template <class F>
std::size_t each_dot_piece(std::string_view s, F f) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? s.size() : dot;
    const std::string_view piece = s.substr(start, end - start);
    // The rejected piece is counted too, but the function returns 0 in that case.
    ++count;
    // The second argument tells f whether this is the last piece; domain_label_ok uses it for the
    // top-level label.
    if (!f(piece, dot == std::string_view::npos)) return 0;
    if (dot == std::string_view::npos) return count;
    start = dot + 1;
  }
}

bool local_piece_ok(std::string_view piece) {
  if (piece.empty()) return false;
  for (const char ch : piece) {
    const auto byte = static_cast<unsigned char>(ch);
    // Single bytes of multi-byte characters pass here. looks_like_email has already checked the
    // whole text as code points.
    if (byte >= 0x80) continue;  // non-ASCII characters pass
    if (!gtfs_platform::is_ascii_alpha(ch) && !gtfs_platform::is_ascii_digit(ch) &&
        kAtextSymbols.find(ch) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool domain_label_ok(std::string_view label, bool last) {
  if (label.empty() || label.size() > kMaxLabelBytes) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  const bool chars_ok = all_code_points(
      label, [](char32_t c) { return c == U'-' || gtfs_platform::is_alphanumeric(c); });
  if (!chars_ok) return false;
  if (!last) return true;
  // "com" passes, while "c1" and "c" fail. The length is in bytes, so one two-byte letter is
  // enough.
  return label.size() >= kMinLastLabelBytes && all_code_points(label, is_alphabetic);
}

}  // namespace

bool looks_like_email(std::string_view text) {
  const std::size_t at = text.find('@');
  // A second "@" anywhere refuses the text.
  if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  if (local.empty() || local.size() > kMaxLocalBytes) return false;
  if (domain.empty() || domain.size() > kMaxDomainBytes) return false;
  const bool clean = all_code_points(
      text, [](char32_t c) { return !is_control(c) && !gtfs_platform::is_white_space(c); });
  if (!clean) return false;
  if (each_dot_piece(local, [](std::string_view p, bool) { return local_piece_ok(p); }) == 0) {
    return false;
  }
  return each_dot_piece(domain, domain_label_ok) >= kMinDomainLabels;
}

}  // namespace gtfs_pipeline::k2::common

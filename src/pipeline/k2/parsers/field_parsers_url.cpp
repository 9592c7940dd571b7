/*
 * Checks URL cells: a character and percent-escape screen first, then the scheme prefix, then a
 * full parse by the platform URL parser.
 */
#include "pipeline/k2/parsers/field_parsers_url.hpp"

#include "platform/ascii.hpp"
#include "platform/unicode.hpp"
#include "platform/url.hpp"

namespace gtfs_pipeline::k2::common {

namespace {

constexpr std::size_t kMinUrlBytes = 7;

bool is_rejected_url_char(char32_t c) {
  // Rejects C0 controls, DEL and the C1 range, tested on decoded code points, so characters above
  // U+009F pass.
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool url_escaping_ok(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (is_rejected_url_char(gtfs_platform::decode_utf8(text, i, len))) return false;
    i += len;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // A "%" needs two more bytes after it, so "%2" at the end or "%zz" fails.
    if (i + 2 >= text.size() || !gtfs_platform::is_ascii_hex_digit(text[i + 1]) ||
        !gtfs_platform::is_ascii_hex_digit(text[i + 2])) {
      return false;
    }
  }
  return true;
}

bool looks_like_url(std::string_view text) {
  using gtfs_platform::ascii_iequals;
  using gtfs_platform::ascii_istarts_with;
  if (text.size() < kMinUrlBytes) return false;
  if (!ascii_istarts_with(text, "http://") && !ascii_istarts_with(text, "https://")) return false;
  if (!url_escaping_ok(text)) return false;
  const auto url = gtfs_platform::parse_url(text);
  if (!url) return false;
  // A parse with no host passes; a host spelled http or https in any case fails.
  return !url->host || !(ascii_iequals(*url->host, "http") || ascii_iequals(*url->host, "https"));
}

}  // namespace gtfs_pipeline::k2::common

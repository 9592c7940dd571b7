#include "platform/quoted_form.hpp"

#include <cstdint>
#include <iterator>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "platform/unicode.hpp"

namespace gtfs_platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool needs_unicode_escape(char32_t c) {
  // Tested first because the space falls in U_SPACE_SEPARATOR, which is escaped below.
  if (c == U' ') return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

}  // namespace

std::string quoted_form(std::string_view text) {
  std::string out;
  // Two extra bytes for the quotes; escapes can still grow the string beyond this.
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 0;
    const char32_t c = decode_utf8(text, i, len);
    switch (c) {
      case U'\\':
        out += "\\\\";
        break;
      case U'"':
        out += "\\\"";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        // An ill-formed byte decodes to U+FFFD with length 1 and is shown as that character. A
        // real U+FFFD is three bytes long, so it is copied as it stands.
        if (needs_unicode_escape(c))
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else if (c == kReplacement && len == 1)
          out += kReplacementUtf8;  // a byte that is not UTF-8
        else
          out.append(text.substr(i, len));
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

}  // namespace gtfs_platform

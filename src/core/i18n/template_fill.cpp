/*
 * Expands {name} placeholders in one scan from left to right. Literal text is copied to the output
 * and each valid name is handed to a writer callback that appends its value. fill_template adapts
 * a lookup that returns optional text to that writer.
 */
#include "core/i18n/template_fill.hpp"

#include "platform/unicode.hpp"

namespace gtfs_core::i18n {
namespace {

bool is_placeholder_name(std::string_view name) {
  if (name.empty()) return false;
  // Names are checked one decoded code point at a time, so letters and digits outside ASCII pass
  // whenever is_alphanumeric accepts them.
  for (std::size_t i = 0; i < name.size();) {
    std::size_t len = 0;
    const char32_t c = gtfs_platform::decode_utf8(name, i, len);
    if (c != U'_' && !gtfs_platform::is_alphanumeric(c)) return false;
    i += len;
  }
  return true;
}

}  // namespace

void fill_template_into(std::string& out, std::string_view tmpl, PlaceholderWriter write) {
  out.reserve(out.size() + tmpl.size());
  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    const std::size_t open = tmpl.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(tmpl, pos, open - pos);
    const std::size_t close = tmpl.find('}', open + 1);
    if (close == std::string_view::npos) {
      // Moving pos back onto the "{" lets the final append copy it with everything after it.
      pos = open;
      break;
    }
    const std::string_view name = tmpl.substr(open + 1, close - open - 1);
    if (!is_placeholder_name(name)) {
      out += '{';
      // Example: in "{x y}" the name holds a space, so "{" is copied and the scan resumes at "x".
      // With no further "{", "x y}" is then copied literally.
      pos = open + 1;
      continue;
    }
    write(name, out);
    pos = close + 1;
  }
  // Copies the text after the last placeholder, or from an unclosed "{".
  if (pos < tmpl.size()) out.append(tmpl, pos);
}

std::string fill_template(std::string_view tmpl, const PlaceholderLookup& lookup) {
  std::string out;
  fill_template_into(out, tmpl, [&](std::string_view name, std::string& to) {
    // A name with no value writes nothing, so its placeholder vanishes.
    if (auto value = lookup(name)) to += *value;
  });
  return out;
}

}  // namespace gtfs_core::i18n

/*
 * Finds the end of a feed text's kept prefix by counting UTF-8 start bytes, and cuts strings to
 * it.
 */
#include "core/kept_text.hpp"

namespace gtfs_core::notice {

std::string_view kept_text(std::string_view text) {
  if (text.size() <= kKeptTextChars) return text;  // never more characters than bytes
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // Cutting at a start byte never splits a multi-byte character.
    if (chars == kKeptTextChars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

bool keep_text(std::string& text) {
  const std::size_t kept = kept_text(text).size();
  if (kept == text.size()) return false;
  text.resize(kept);
  return true;
}

}  // namespace gtfs_core::notice

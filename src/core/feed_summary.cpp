/*
 * Trims White_Space at both ends of a summary text through the platform helper and turns blank
 * text into nothing.
 */
#include "core/feed_summary.hpp"

#include "platform/unicode.hpp"

namespace gtfs_core::feed_summary {

std::optional<std::string> clean(std::string_view text) {
  const std::string_view trimmed = gtfs_platform::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace gtfs_core::feed_summary

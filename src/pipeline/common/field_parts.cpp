/*
 * Splits "|"-joined column lists into views and rebuilds one sorted list without repeats; the
 * views point into the callers' texts.
 */
#include "pipeline/common/field_parts.hpp"

#include <algorithm>

namespace gtfs_pipeline::field_parts {

void add_parts(std::string_view field, std::vector<std::string_view>& parts) {
  for (;;) {
    const std::size_t bar = field.find(kSeparator);
    // substr(0, npos) takes the rest, so the last part, even an empty one, is pushed before
    // returning.
    parts.push_back(field.substr(0, bar));
    if (bar == std::string_view::npos) return;
    field.remove_prefix(bar + 1);
  }
}

std::string joined(std::vector<std::string_view> parts) {
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += kSeparator;
    out += parts[i];
  }
  return out;
}

}  // namespace gtfs_pipeline::field_parts

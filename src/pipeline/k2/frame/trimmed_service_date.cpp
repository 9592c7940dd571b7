/*
 * Gives the date a padded date cell would hold once its surrounding white space is trimmed.
 */
#include "pipeline/k2/frame/trimmed_service_date.hpp"

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::common {

std::optional<ServiceDate> whitespace_trimmed_service_date(const RowMap& row,
                                                           std::string_view column) {
  const auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  const std::string_view trimmed = gtfs_platform::trim_white_space(it->second);
  // An unchanged length means no white space was cut, so the cell is not padded. A cell of white
  // space alone trims to empty.
  if (trimmed.empty() || trimmed.size() == it->second.size()) return std::nullopt;
  // Only the parsed value is kept from the parse result.
  return parse_service_date_cell(column, trimmed).value;
}

}  // namespace gtfs_pipeline::k2::common

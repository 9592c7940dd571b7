#pragma once
// The date a padded date cell would give once trimmed.
#include <optional>
#include <string_view>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"

namespace gtfs_pipeline::k2::common {

// Nothing when the column is missing, the cell is blank or has no white space
// around it, or its trimmed text is not a date; else that date.
std::optional<ServiceDate> whitespace_trimmed_service_date(const RowMap& row,
                                                           std::string_view column);

}  // namespace gtfs_pipeline::k2::common

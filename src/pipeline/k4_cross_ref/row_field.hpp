#pragma once
// Trimmed reading of one column of a record's row map.
#include <string_view>

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// The cell without Unicode white space at both ends; the empty text when the
// row has no such column. Views the map's text.
std::string_view row_field(const k2::common::RowMap& row, std::string_view column);

}  // namespace gtfs_pipeline::k4_cross_ref

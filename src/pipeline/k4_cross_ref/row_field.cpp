/*
 * Reads one column's trimmed text from a row map, giving an empty view when the column is absent.
 */
#include "pipeline/k4_cross_ref/row_field.hpp"

namespace gtfs_pipeline::k4_cross_ref {

std::string_view row_field(const k2::common::RowMap& row, std::string_view column) {
  return k2::common::get_trimmed_field(row, column).value_or(std::string_view());
}

}  // namespace gtfs_pipeline::k4_cross_ref

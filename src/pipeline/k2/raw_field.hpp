#pragma once
// Reading a cell exactly as written, for identifiers kept untrimmed.
#include <string_view>

#include "pipeline/k2/row_map.hpp"

namespace gtfs_pipeline::k2::common {

// The cell as tokenized, surrounding white space included; the empty text
// when the column is not in the map. Views the map's text.
inline std::string_view get_raw_field(const RowMap& row, std::string_view column) {
  const auto it = row.find(column);
  return it == row.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace gtfs_pipeline::k2::common

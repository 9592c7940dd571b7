/*
 * Copies each location_group_stops.txt row into a record holding the raw location_group_id, the
 * raw stop_id and the row's line. It also notes whether the header has each key column, and
 * reports nothing.
 */
#include "pipeline/k2/small_files/location_group_stops.hpp"

#include <algorithm>

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::location_group_stops {

LocationGroupStopsResult validate_location_group_stops(const k1_parse::RawFile& file) {
  LocationGroupStopsResult result;
  // The header cell must match exactly, so a padded column name does not count.
  result.has_group_id = std::ranges::find(file.headers, "location_group_id") != file.headers.end();
  result.has_stop_id = std::ranges::find(file.headers, "stop_id") != file.headers.end();
  result.records.reserve(file.rows.size());
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    const auto row = common::RowMap(rows, i);
    result.records.push_back({std::string(common::get_raw_field(row, "location_group_id")),
                              std::string(common::get_raw_field(row, "stop_id")),
                              file.rows.line(i)});
  }
  return result;
}

}  // namespace gtfs_pipeline::k2::location_group_stops

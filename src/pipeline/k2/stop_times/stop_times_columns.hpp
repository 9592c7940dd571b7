#pragma once
// Where the columns of stop_times.txt sit in its header, found once per file
// and shared read-only by every chunk.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "pipeline/k1_parse/csv/raw_file.hpp"

namespace gtfs_pipeline::k2::stop_times {

using ColumnIndex = std::optional<std::size_t>;

struct StopTimesColumns {
  const k1_parse::RawFile* file = nullptr;  // name and header cells
  std::size_t header_width = 0;
  ColumnIndex trip_id;
  ColumnIndex stop_id;
  ColumnIndex arrival_time;
  ColumnIndex departure_time;
  ColumnIndex stop_headsign;
  ColumnIndex pickup_type;
  ColumnIndex drop_off_type;
  ColumnIndex shape_dist_traveled;
  ColumnIndex timepoint;
  ColumnIndex continuous_pickup;
  ColumnIndex continuous_drop_off;
  ColumnIndex stop_sequence;
  ColumnIndex start_pickup_drop_off_window;
  ColumnIndex end_pickup_drop_off_window;
  ColumnIndex location_id;
  ColumnIndex location_group_id;
  ColumnIndex pickup_booking_rule_id;
  ColumnIndex drop_off_booking_rule_id;
  bool flex_enabled = false;  // any of the last six columns is present
};

// Each index is the first header cell equal to the column name byte for
// byte. The columns keep a pointer to `file`, which must outlive them.
StopTimesColumns find_columns(const k1_parse::RawFile& file);

// The field at the column's index; the empty text when the column is absent
// or the record is too short to reach it.
inline std::string_view cell(std::span<const std::string_view> fields, const ColumnIndex& column) {
  return column && *column < fields.size() ? fields[*column] : std::string_view();
}

}  // namespace gtfs_pipeline::k2::stop_times

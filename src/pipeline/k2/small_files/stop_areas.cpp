/*
 * Copies each stop_areas.txt row into a StopAreaRecord holding the raw area_id, the raw stop_id,
 * the row map and the line; nothing is reported.
 */
#include "pipeline/k2/small_files/stop_areas.hpp"

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::stop_areas {

std::vector<StopAreaRecord> validate_stop_areas(const k1_parse::RawFile& file) {
  std::vector<StopAreaRecord> records;
  records.reserve(file.rows.size());
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    StopAreaRecord record;
    record.row_map = common::RowMap(rows, i);
    record.area_id = common::get_raw_field(record.row_map, "area_id");
    record.stop_id = common::get_raw_field(record.row_map, "stop_id");
    record.line = file.rows.line(i);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace gtfs_pipeline::k2::stop_areas

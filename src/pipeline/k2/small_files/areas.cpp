/*
 * Builds one AreaRecord per data row of areas.txt without any findings: area_id as written,
 * area_name only when its trimmed text is non-empty, plus a RowMap over the file rows and the
 * row's line.
 */
#include "pipeline/k2/small_files/areas.hpp"

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::areas {

std::vector<AreaRecord> validate_areas(const k1_parse::RawFile& file) {
  std::vector<AreaRecord> records;
  records.reserve(file.rows.size());
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    AreaRecord record;
    record.row_map = common::RowMap(rows, i);
    record.area_id = common::get_raw_field(record.row_map, "area_id");
    const auto name = common::get_trimmed_field(record.row_map, "area_name");
    if (name && !name->empty()) record.area_name = std::string(*name);
    record.line = file.rows.line(i);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace gtfs_pipeline::k2::areas

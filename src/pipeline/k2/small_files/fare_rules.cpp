#include "pipeline/k2/small_files/fare_rules.hpp"

#include "pipeline/k2/frame/common.hpp"

namespace gtfs_pipeline::k2::fare_rules {

std::vector<FareRuleRecord> validate_fare_rules(const k1_parse::RawFile& file) {
  std::vector<FareRuleRecord> records;
  records.reserve(file.rows.size());
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    FareRuleRecord record;
    record.line = file.rows.line(i);
    record.row_map = common::RowMap(rows, i);
    const common::RowMap& row = record.row_map;
    record.fare_id = std::string(common::get_raw_field(row, "fare_id"));
    record.route_id = common::get_lexical_field(row, "route_id");
    record.origin_id = common::get_lexical_field(row, "origin_id");
    record.destination_id = common::get_lexical_field(row, "destination_id");
    record.contains_id = common::get_lexical_field(row, "contains_id");
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace gtfs_pipeline::k2::fare_rules

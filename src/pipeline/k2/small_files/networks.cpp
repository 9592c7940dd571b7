/*
 * Copies each networks.txt row into a NetworkRecord, keeping its row map and line; nothing is
 * reported.
 */
#include "pipeline/k2/small_files/networks.hpp"

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::networks {

std::vector<NetworkRecord> validate_networks(const k1_parse::RawFile& file) {
  std::vector<NetworkRecord> records;
  records.reserve(file.rows.size());
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    NetworkRecord record;
    record.row_map = common::RowMap(rows, i);
    record.network_id = common::get_raw_field(record.row_map, "network_id");
    const auto name = common::get_trimmed_field(record.row_map, "network_name");
    // A missing column and a blank name both leave network_name absent; otherwise the trimmed name
    // is kept.
    if (name && !name->empty()) record.network_name = std::string(*name);
    record.line = file.rows.line(i);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace gtfs_pipeline::k2::networks

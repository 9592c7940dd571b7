/*
 * Copies each route_networks.txt row into a RouteNetworkRecord holding the raw network_id, the raw
 * route_id, the row map and the line; nothing is reported.
 */
#include "pipeline/k2/small_files/route_networks.hpp"

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::route_networks {

std::vector<RouteNetworkRecord> validate_route_networks(const k1_parse::RawFile& file) {
  std::vector<RouteNetworkRecord> records;
  records.reserve(file.rows.size());
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    RouteNetworkRecord record;
    record.row_map = common::RowMap(rows, i);
    record.network_id = common::get_raw_field(record.row_map, "network_id");
    record.route_id = common::get_raw_field(record.row_map, "route_id");
    record.line = file.rows.line(i);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace gtfs_pipeline::k2::route_networks

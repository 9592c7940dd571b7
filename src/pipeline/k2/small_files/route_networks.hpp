#pragma once
// route_networks.txt records: rows turned into records, nothing reported.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::route_networks {

// Identifiers as read; empty when the column is missing.
struct RouteNetworkRecord {
  std::string network_id;
  std::string route_id;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

std::vector<RouteNetworkRecord> validate_route_networks(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::route_networks

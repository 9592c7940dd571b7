#pragma once
// location_group_stops.txt: the (group, stop) pairs and whether the header
// names the two key columns; nothing reported.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"

namespace gtfs_pipeline::k2::location_group_stops {

// Identifiers as read; empty when the column is missing.
struct LocationGroupStopRecord {
  std::string location_group_id;
  std::string stop_id;
  std::uint64_t line = 0;
};

struct LocationGroupStopsResult {
  std::vector<LocationGroupStopRecord> records;
  bool has_group_id = false;  // some header cell is exactly "location_group_id"
  bool has_stop_id = false;   // some header cell is exactly "stop_id"
};

LocationGroupStopsResult validate_location_group_stops(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::location_group_stops

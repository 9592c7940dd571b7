#pragma once
// location_groups.txt: the group identifiers and whether the header names the
// key column; nothing reported.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"

namespace gtfs_pipeline::k2::location_groups {

struct LocationGroupRecord {
  std::string location_group_id;  // as read; empty when the column is missing
  std::uint64_t line = 0;
};

struct LocationGroupsResult {
  std::vector<LocationGroupRecord> records;
  bool has_group_id = false;  // some header cell is exactly "location_group_id"
};

LocationGroupsResult validate_location_groups(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::location_groups

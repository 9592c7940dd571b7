#pragma once
// stop_areas.txt records: rows turned into records, nothing reported.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::stop_areas {

// Identifiers as read; empty when the column is missing.
struct StopAreaRecord {
  std::string area_id;
  std::string stop_id;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

std::vector<StopAreaRecord> validate_stop_areas(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::stop_areas

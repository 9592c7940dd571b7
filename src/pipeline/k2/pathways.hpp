/*
 * Declares PathwayRecord, one pathways.txt row with three identifiers as read and optional parsed
 * numeric columns, and validate_pathways, which maps a raw file to a TableResult of such records.
 */
#pragma once
// pathways.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/raw_file.hpp"
#include "pipeline/k2/row_map.hpp"
#include "pipeline/k2/table_result.hpp"

namespace gtfs_pipeline::k2::pathways {

struct PathwayRecord {
  std::string pathway_id;    // as read
  std::string from_stop_id;  // as read
  std::string to_stop_id;    // as read
  std::optional<std::uint32_t> pathway_mode;
  std::optional<std::uint32_t> is_bidirectional;
  std::optional<double> length;
  std::optional<std::uint32_t> traversal_time;
  // Signed, unlike the other integer columns.
  std::optional<std::int32_t> stair_count;
  std::optional<double> max_slope;
  std::optional<double> min_width;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<PathwayRecord> validate_pathways(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::pathways

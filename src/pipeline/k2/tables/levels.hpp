/*
 * Declares LevelRecord, built by validate_levels for each levels.txt row: the raw level_id,
 * optional level_index, trimmed level_name, the row map and its line.
 */
#pragma once
// levels.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::levels {

struct LevelRecord {
  std::optional<double> level_index;
  std::string level_id;                   // as read
  std::optional<std::string> level_name;  // trimmed
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<LevelRecord> validate_levels(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::levels

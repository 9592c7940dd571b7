/*
 * Declares the record that validate_timeframes returns for each row of timeframes.txt, together
 * with the validator itself.
 */
#pragma once
// timeframes.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"

namespace gtfs_pipeline::k2::timeframes {

struct TimeframeRecord {
  std::string timeframe_group_id;  // as read
  std::string service_id;          // as read
  // Holds what parse_gtfs_time returned; an absent time skips the range, order and overlap checks.
  std::optional<common::GtfsTime> start_time;
  std::optional<common::GtfsTime> end_time;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<TimeframeRecord> validate_timeframes(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::timeframes

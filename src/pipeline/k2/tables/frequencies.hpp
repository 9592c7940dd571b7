/*
 * Declares FrequencyRecord, built by validate_frequencies for each frequencies.txt row: the trip
 * id as read, optional parsed times, headway and exact_times, and the row map with its line.
 */
#pragma once
// frequencies.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"

namespace gtfs_pipeline::k2::frequencies {

struct FrequencyRecord {
  std::string trip_id;  // as read
  std::optional<common::GtfsTime> start_time;
  std::optional<common::GtfsTime> end_time;
  std::optional<std::uint32_t> headway_secs;
  std::optional<std::uint32_t> exact_times;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<FrequencyRecord> validate_frequencies(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::frequencies

#pragma once
// stops.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::stops {

struct StopRecord {
  std::optional<double> stop_lat;  // finite value of the untrimmed cell
  std::optional<double> stop_lon;
  std::string stop_id;                       // as read
  std::optional<std::string> stop_code;      // trimmed
  std::optional<std::string> stop_name;      // trimmed, when not blank
  std::optional<std::string> stop_timezone;  // trimmed
  std::optional<std::string> level_id;       // as read, when not blank
  std::optional<std::string> tts_stop_name;  // trimmed
  std::optional<std::string> stop_url;       // as read, when not blank
  std::optional<std::uint32_t> location_type;
  std::optional<std::uint32_t> wheelchair_boarding;
  std::optional<std::uint32_t> stop_access;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<StopRecord> validate_stops(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::stops

#pragma once
// attributions.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::attributions {

struct AttributionRecord {
  std::string organization_name;  // trimmed; empty when missing or blank
  // Identifiers and contacts as read, absent when blank (kept also when invalid).
  std::optional<std::string> attribution_id;
  std::optional<std::string> agency_id;
  std::optional<std::string> route_id;
  std::optional<std::string> trip_id;
  std::optional<std::string> attribution_url;
  std::optional<std::string> attribution_email;
  // Whenever the cell is an unsigned integer, also for values other than 0 and 1.
  std::optional<std::uint32_t> is_producer;
  std::optional<std::uint32_t> is_operator;
  std::optional<std::uint32_t> is_authority;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

// One record per data row; Attribution findings ATR_002, ATR_004 to ATR_008
// row by row, then the File summaries ATR_001 (rows without attribution_id)
// and ATR_003 (rows without any role set to 1).
TableResult<AttributionRecord> validate_attributions(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::attributions

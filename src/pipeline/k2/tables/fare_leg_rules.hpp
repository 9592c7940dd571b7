#pragma once
// fare_leg_rules.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::fare_leg_rules {

struct FareLegRuleRecord {
  std::optional<std::string> leg_group_id;  // as read, when not blank
  std::optional<std::string> network_id;
  std::optional<std::string> from_area_id;
  std::optional<std::string> to_area_id;
  std::optional<std::string> from_timeframe_group_id;
  std::optional<std::string> to_timeframe_group_id;
  std::string fare_product_id;  // as read
  std::optional<std::uint32_t> rule_priority;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<FareLegRuleRecord> validate_fare_leg_rules(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::fare_leg_rules

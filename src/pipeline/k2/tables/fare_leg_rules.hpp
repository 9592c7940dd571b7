#pragma once
// fare_leg_rules.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::fare_leg_rules {

// The text fields view the cells of `row_map`'s file rows, which keep them alive
// when the record is moved or copied.
struct FareLegRuleRecord {
  std::optional<std::string_view> leg_group_id;  // as read, when not blank
  std::optional<std::string_view> network_id;
  std::optional<std::string_view> from_area_id;
  std::optional<std::string_view> to_area_id;
  std::optional<std::string_view> from_timeframe_group_id;
  std::optional<std::string_view> to_timeframe_group_id;
  std::string_view fare_product_id;  // as read
  std::optional<std::uint32_t> rule_priority;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<FareLegRuleRecord> validate_fare_leg_rules(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::fare_leg_rules

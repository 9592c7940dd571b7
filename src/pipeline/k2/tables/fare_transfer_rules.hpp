#pragma once
// fare_transfer_rules.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::fare_transfer_rules {

// The text fields view the cells of `row_map`'s file rows, which keep them alive
// when the record is moved or copied.
struct FareTransferRuleRecord {
  std::optional<std::string_view> from_leg_group_id;  // as read, when not blank
  std::optional<std::string_view> to_leg_group_id;
  std::optional<std::string_view> fare_product_id;
  std::optional<std::uint32_t> fare_transfer_type;
  std::optional<std::uint32_t> duration_limit_type;
  std::optional<std::uint32_t> duration_limit;
  std::optional<std::int32_t> transfer_count;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<FareTransferRuleRecord> validate_fare_transfer_rules(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::fare_transfer_rules

/*
 * Declares the record of one fare_leg_join_rules.txt row, whose four ids are all trimmed copies,
 * and the parser that returns one such record per row.
 */
#pragma once
// fare_leg_join_rules.txt records: read, not checked.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::fare_leg_join_rules {

struct FareLegJoinRuleRecord {
  std::string from_network_id;  // trimmed
  std::string to_network_id;
  std::string from_stop_id;
  std::string to_stop_id;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

std::vector<FareLegJoinRuleRecord> parse_fare_leg_join_rules(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::fare_leg_join_rules

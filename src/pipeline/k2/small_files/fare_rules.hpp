#pragma once
// fare_rules.txt records. Every fare_rules rule is checked by the
// cross-reference stage; the per-file stage only reads the rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::fare_rules {

struct FareRuleRecord {
  std::string fare_id;  // as read; empty when the column is missing or the cell empty
  // The selector tuple: each cell as read, absent when missing or blank.
  std::optional<std::string> route_id;
  std::optional<std::string> origin_id;
  std::optional<std::string> destination_id;
  std::optional<std::string> contains_id;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

// One record per data row, in file order; reports nothing.
std::vector<FareRuleRecord> validate_fare_rules(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::fare_rules

#pragma once
// rider_categories.txt records and the checks of each row on its own.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::rider_categories {

struct RiderCategoryRecord {
  std::string rider_category_id;                          // as read; empty when missing
  std::string rider_category_name;                        // trimmed; empty when missing
  std::optional<std::string> eligibility_url;             // as read, when not blank
  std::optional<std::uint32_t> is_default_fare_category;  // any parsed value, 2 included
  std::optional<std::uint32_t> min_age;
  std::optional<std::uint32_t> max_age;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<RiderCategoryRecord> validate_rider_categories(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::rider_categories

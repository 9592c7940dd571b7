#pragma once
// fare_products.txt records, the checks of each row on its own, and the
// file-level count of amounts written with the wrong number of decimals.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::fare_products {

struct FareProductRecord {
  std::string fare_product_id;                   // as read; empty when missing
  std::optional<std::string> fare_product_name;  // trimmed, when not empty
  std::optional<std::string> rider_category_id;  // as read, when not blank
  std::optional<std::string> fare_media_id;      // as read, when not blank
  std::string currency;                          // trimmed; empty when missing
  std::optional<double> amount;                  // when it parsed and is finite
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<FareProductRecord> validate_fare_products(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::fare_products

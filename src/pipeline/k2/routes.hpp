#pragma once
// routes.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/raw_file.hpp"
#include "pipeline/k2/row_map.hpp"
#include "pipeline/k2/table_result.hpp"

namespace gtfs_pipeline::k2::routes {

struct RouteRecord {
  std::string route_id;  // as read; empty when the column is absent
  std::optional<std::string> agency_id;         // as read
  std::optional<std::string> route_short_name;  // trimmed
  std::optional<std::string> route_long_name;   // trimmed
  std::optional<std::string> route_desc;        // trimmed
  std::optional<std::string> route_url;         // as read
  std::optional<std::string> route_color;       // as read
  std::optional<std::string> route_text_color;  // as read
  std::optional<std::string> network_id;        // as read
  std::optional<std::string> jp_office_id;      // as read
  std::optional<std::uint32_t> route_type;
  std::optional<std::uint32_t> route_sort_order;
  std::optional<std::uint32_t> continuous_pickup;
  std::optional<std::uint32_t> continuous_drop_off;
  std::optional<std::uint32_t> cemv_support;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<RouteRecord> validate_routes(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::routes

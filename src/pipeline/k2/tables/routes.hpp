#pragma once
// routes.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::routes {

struct RouteRecord {
  std::string route_id;                         // as read; empty when the column is absent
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

// Row findings RTS_003 ... RTS_031 in file order, then the route-name
// duplicates (RTS_019, RTS_026, RTS_027).
TableResult<RouteRecord> validate_routes(const k1_parse::RawFile& file);

// A continuous_pickup / continuous_drop_off cell: 0..3 is the value; 4 and
// more is reported under `code` and still returned; an unparsable cell is
// reported and gives nothing.
std::optional<std::uint32_t> parse_continuous_field(const common::RowMap& row,
                                                    std::vector<gtfs_core::Notice>& notices,
                                                    std::uint32_t& counter, std::string_view code,
                                                    std::string_view column,
                                                    const std::optional<std::string>& route_id,
                                                    std::uint64_t line, std::string_view file);

}  // namespace gtfs_pipeline::k2::routes

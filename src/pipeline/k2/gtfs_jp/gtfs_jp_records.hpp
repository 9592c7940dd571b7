#pragma once
// Records of the GTFS-JP extension files agency_jp.txt, office_jp.txt,
// pattern_jp.txt and routes_jp.txt: kept as text, nothing parsed.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::agency_jp {

struct AgencyJpRecord {
  std::optional<std::string> agency_id;  // as read, when not blank
  common::RowMap row_map;
  std::uint64_t line = 0;
};

}  // namespace gtfs_pipeline::k2::agency_jp

namespace gtfs_pipeline::k2::office_jp {

struct OfficeJpRecord {
  std::string office_id;                   // as read; empty when the column is missing
  std::optional<std::string> office_name;  // trimmed, when not empty
  common::RowMap row_map;
  std::uint64_t line = 0;
};

}  // namespace gtfs_pipeline::k2::office_jp

namespace gtfs_pipeline::k2::pattern_jp {

// Every text trimmed; the optional ones absent when empty.
struct PatternJpRecord {
  std::string jp_pattern_id;  // empty when the column is missing
  std::optional<std::string> route_update_date;
  std::optional<std::string> origin_stop;
  std::optional<std::string> via_stop;
  std::optional<std::string> destination_stop;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

}  // namespace gtfs_pipeline::k2::pattern_jp

namespace gtfs_pipeline::k2::routes_jp {

// Every text trimmed; the optional ones absent when empty.
struct RouteJpRecord {
  std::string route_id;  // empty when the column is missing
  std::optional<std::string> route_update_date;
  std::optional<std::string> origin_stop;
  std::optional<std::string> via_stop;
  std::optional<std::string> destination_stop;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

}  // namespace gtfs_pipeline::k2::routes_jp

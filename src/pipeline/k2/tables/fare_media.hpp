#pragma once
// fare_media.txt records and the checks of each row on its own.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::fare_media {

struct FareMediaRecord {
  std::string fare_media_id;                     // as read; empty when missing
  std::optional<std::string> fare_media_name;    // trimmed, when not empty
  std::optional<std::uint32_t> fare_media_type;  // any parsed value, above 4 included
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<FareMediaRecord> validate_fare_media(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::fare_media

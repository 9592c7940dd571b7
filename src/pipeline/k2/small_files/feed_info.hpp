#pragma once
// feed_info.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"

namespace gtfs_pipeline::k2::feed_info {

struct FeedInfoRecord {
  std::string feed_publisher_name;          // trimmed; empty when missing or blank
  std::string feed_publisher_url;           // as read when not blank (valid or not), else empty
  std::string feed_lang;                    // as read when not blank (valid or not), else empty
  std::optional<std::string> feed_version;  // trimmed, when not blank
  std::optional<std::string> feed_contact_email;       // as read, when not blank
  std::optional<std::string> feed_contact_url;         // as read, when not blank
  std::optional<common::ServiceDate> feed_start_date;  // absent when blank, missing or invalid
  std::optional<common::ServiceDate> feed_end_date;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

// One record per data row; Feed findings FIN_001 to FIN_009, FIN_012 and
// FIN_014 row by row, then FIN_015 when the file has more than one row.
TableResult<FeedInfoRecord> validate_feed_info(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::feed_info

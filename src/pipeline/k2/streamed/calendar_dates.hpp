#pragma once
// calendar_dates.txt as per-service date lists, and the streamed validator
// that builds them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"

namespace gtfs_pipeline::k2::calendar_dates {

// service_id (as read) -> dates YYYYMMDD, ascending, repeats kept.
using DatesByService = absl::flat_hash_map<std::string, std::vector<std::uint32_t>>;

struct CalendarDateIndex {
  DatesByService added_dates;    // exception_type 1
  DatesByService removed_dates;  // exception_type 2
  absl::flat_hash_map<std::string, std::uint64_t> first_line;
  absl::flat_hash_map<std::string, std::uint32_t> rows_per_service;
  std::uint64_t row_count = 0;  // data rows read, repeated headers not counted
};

struct CalendarDatesResult {
  CalendarDateIndex index;
  std::vector<gtfs_core::Notice> notices;
  // The entry could not be read to its end (reported as ARC_009).
  bool unavailable = false;
};

// Reads calendar_dates.txt again from the archive, record by record.
CalendarDatesResult validate_calendar_dates(const k1_parse::RawFile& file,
                                            std::span<const std::uint8_t> feed);

}  // namespace gtfs_pipeline::k2::calendar_dates

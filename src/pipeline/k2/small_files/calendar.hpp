#pragma once
// calendar.txt records and their validator.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"

namespace gtfs_pipeline::k2::calendar {

inline constexpr std::size_t kDaysPerWeek = 7;
// The day columns in the order they are checked and reported.
inline constexpr std::array<std::string_view, kDaysPerWeek> kDayColumns = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

struct CalendarRecord {
  std::string service_id;  // as read; empty when the column is missing or the cell empty
  // Parsed day values, also when outside 0..1; absent when missing, blank or
  // not an unsigned integer.
  std::optional<std::uint32_t> monday;
  std::optional<std::uint32_t> tuesday;
  std::optional<std::uint32_t> wednesday;
  std::optional<std::uint32_t> thursday;
  std::optional<std::uint32_t> friday;
  std::optional<std::uint32_t> saturday;
  std::optional<std::uint32_t> sunday;
  // Absent when blank, missing or not a date even once trimmed.
  std::optional<common::ServiceDate> start_date;
  std::optional<common::ServiceDate> end_date;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

// The seven day values, Monday first (the order of kDayColumns).
std::array<std::optional<std::uint32_t>, kDaysPerWeek> day_values(const CalendarRecord& record);

// One record per data row, whatever it reports; findings CAL_022, CAL_002,
// CAL_006, CAL_003, CAL_004 and CAL_005, row by row.
TableResult<CalendarRecord> validate_calendar(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::calendar

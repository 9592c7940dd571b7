/*
 * Declares the record kept for each booking_rules.txt row, with optional typed values next to the
 * row's own cells and line number, and the validator that turns a raw file into these records plus
 * its notices.
 */
#pragma once
// booking_rules.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::booking_rules {

struct BookingRuleRecord {
  std::string booking_rule_id;  // as read
  std::optional<std::uint8_t> booking_type;
  std::optional<std::int64_t> prior_notice_duration_min;
  std::optional<std::int64_t> prior_notice_duration_max;
  std::optional<std::int64_t> prior_notice_last_day;
  std::optional<std::int64_t> prior_notice_start_day;
  std::optional<std::string> prior_notice_last_time;   // trimmed
  std::optional<std::string> prior_notice_start_time;  // trimmed
  std::optional<std::string> prior_notice_service_id;  // trimmed
  // The row's own cells, kept with the record alongside the typed values.
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<BookingRuleRecord> validate_booking_rules(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::booking_rules

/*
 * Validates calendar.txt, turning each data row into a CalendarRecord and appending Service
 * findings to the result's notices. validate_row reads service_id as written, then hands a
 * RowScope holding the row, file, line, entity id, shared counter and notice list to read_days and
 * read_date, which parse the seven day columns and the two dates and report through it. Day values
 * reach the record through member pointers aligned with kDayColumns, and day_values reads them
 * back the same way. Every row yields a record, whatever it reports.
 */
#include "pipeline/k2/small_files/calendar.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/common.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::calendar {
namespace {

using common::Finding;
using common::OptText;
using common::RowMap;
using common::ServiceDate;
using gtfs_core::EntityType;
using gtfs_core::Notice;
using DayMember = std::optional<std::uint32_t> CalendarRecord::*;

// Must list the members in the order of kDayColumns, since both arrays are indexed by the same d.
constexpr std::array<DayMember, kDaysPerWeek> kDayMembers = {
    &CalendarRecord::monday,   &CalendarRecord::tuesday, &CalendarRecord::wednesday,
    &CalendarRecord::thursday, &CalendarRecord::friday,  &CalendarRecord::saturday,
    &CalendarRecord::sunday};

constexpr std::string_view kDaysField = "monday|tuesday|wednesday|thursday|friday|saturday|sunday";
constexpr std::string_view kDayExpected = "0 or 1";
constexpr std::string_view kDayRemediation = "Her gün alanını 0 veya 1 olarak ayarlayın.";
constexpr std::string_view kDateExpected = "YYYYMMDD";

// One date column's rule and texts.
struct DateColumn {
  // Lets read_date serve both columns: each has one code, CAL_003 or CAL_004, for a blank and a
  // malformed cell alike.
  std::string_view column;
  std::string_view code;
  std::string_view required_message;
  std::string_view remediation;
};

constexpr DateColumn kStartDate = {"start_date", "CAL_003", "start_date zorunludur.",
                                   "start_date alanını YYYYMMDD formatında doldurun."};
constexpr DateColumn kEndDate = {"end_date", "CAL_004", "end_date zorunludur.",
                                 "end_date alanını YYYYMMDD formatında doldurun."};

// Context of the findings of one row.
struct RowScope {
  // These are references into the caller's frame; a RowScope must not outlive validate_row's
  // locals.
  const RowMap& row;
  std::string_view file;
  std::uint64_t line;
  OptText entity_id;
  std::uint32_t& counter;
  std::vector<Notice>& notices;

  // report_as lets a finding name an entity other than the row's, as CAL_022 does with none.
  void report_as(OptText entity, Finding f) {
    notices.push_back(common::make_k2_notice_at(counter,
                                                {.entity_type = EntityType::Service,
                                                 .entity_id = std::move(entity),
                                                 .file = file,
                                                 .line = line,
                                                 .row = &row},
                                                std::move(f)));
  }
  void report(Finding f) { report_as(entity_id, std::move(f)); }
};

// Reads the seven day columns into the record; returns whether some day is 1.
bool read_days(RowScope& scope, CalendarRecord& record, bool& any_day_present) {
  bool some_day_is_one = false;
  for (std::size_t d = 0; d < kDaysPerWeek; ++d) {
    const std::string_view day = kDayColumns[d];
    const auto trimmed = common::get_trimmed_field(scope.row, day);
    // Blank or missing day cells are skipped: they set nothing, report nothing and do not count as
    // present.
    if (!trimmed || trimmed->empty()) continue;
    // Parsing the trimmed text tolerates padding, so " 1 " is taken as 1 without a finding.
    const auto value = common::parse_unsigned_integer(*trimmed);
    if (!value) {
      // Not a number even once trimmed: the cell parser's text for the raw cell.
      auto error = common::parse_u32(scope.row, day).error.value_or(std::string());
      scope.report({.code = "CAL_002",
                    .field = std::string(day),
                    .observed = std::string(*trimmed),
                    .expected = std::string(kDayExpected),
                    .message = std::move(error),
                    .remediation = kDayRemediation});
      continue;
    }
    record.*kDayMembers[d] = *value;
    // Any parsed value, 0 or above, marks the row as having day data, which CAL_006 relies on.
    any_day_present = true;
    if (*value == 1) some_day_is_one = true;
    // A value such as 2 is stored and reported, but never makes the row count as running on that
    // day.
    if (*value > 1) {
      scope.report({.code = "CAL_002",
                    .field = std::string(day),
                    .observed = fmt::format("{}", *value),
                    .expected = std::string(kDayExpected),
                    .message = fmt::format("{} alanı 0 veya 1 olmalıdır.", day),
                    .remediation = kDayRemediation});
    }
  }
  return some_day_is_one;
}

// start_date or end_date: a blank cell is reported as missing, a bad cell with
// the parser's text; a date that is wrong only because of surrounding white
// space is still kept.
std::optional<ServiceDate> read_date(RowScope& scope, const DateColumn& c) {
  auto parsed = common::parse_service_date(scope.row, c.column);
  if (parsed.value) return parsed.value;
  const auto trimmed = common::get_trimmed_field(scope.row, c.column);
  // No value and no error means the parser saw nothing to read; only a cell that exists and trims
  // to empty is reported, a missing column is not.
  if (!parsed.error) {
    if (trimmed && trimmed->empty()) {
      scope.report({.code = c.code,
                    .field = std::string(c.column),
                    .observed = std::string(),
                    .message = std::string(c.required_message),
                    .remediation = c.remediation});
    }
    return std::nullopt;
  }
  scope.report({.code = c.code,
                .field = std::string(c.column),
                .observed = std::string(trimmed.value_or(std::string_view())),
                .expected = std::string(kDateExpected),
                .message = std::move(*parsed.error),
                .remediation = c.remediation});
  // The finding stands even when this recovers a date.
  return common::whitespace_trimmed_service_date(scope.row, c.column);
}

CalendarRecord validate_row(const k1_parse::RawFile& file, const common::SharedFileRows& rows,
                            std::size_t index, std::uint32_t& counter,
                            std::vector<Notice>& notices) {
  CalendarRecord record;
  record.line = file.rows.line(index);
  record.row_map = common::RowMap(rows, index);
  const RowMap& row = record.row_map;

  // service_id is kept untrimmed; entity_id stays unset for an empty cell, so its findings carry
  // no entity.
  record.service_id = std::string(common::get_raw_field(row, "service_id"));
  OptText entity_id;
  if (!record.service_id.empty()) entity_id = record.service_id;
  RowScope scope{row, file.name, record.line, entity_id, counter, notices};

  const auto trimmed_service = common::get_trimmed_field(row, "service_id");
  if (trimmed_service && trimmed_service->empty()) {
    // CAL_022 goes out without an entity even when the raw id is only white space such as "  ",
    // whose entity_id is set.
    scope.report_as(std::nullopt, {.code = "CAL_022",
                                   .field = "service_id",
                                   .observed = std::string(),
                                   .message = "service_id zorunludur.",
                                   .remediation = "service_id alanını doldurun."});
  }

  bool any_day_present = false;
  const bool some_day_is_one = read_days(scope, record, any_day_present);
  // All day cells 0 gives CAL_006; all blank gives nothing; a row of 2s gets CAL_002 for each day
  // plus CAL_006.
  if (!some_day_is_one && any_day_present) {
    scope.report(
        {.code = "CAL_006",
         .field = std::string(kDaysField),
         .message = fmt::format("'{}' takviminde haftalık gün alanlarının tümü 0 — haftalık tekrar "
                                "yok; servis yalnızca calendar_dates.txt istisnalarıyla aktif "
                                "olabilir.",
                                record.service_id),
         .remediation = "Bilinçli bir dates-only servisse işlem gerekmez; değilse en az bir gün "
                        "alanını 1 yapın."});
  }

  // start_date is read and reported before end_date, which fixes the order of CAL_003 and CAL_004.
  record.start_date = read_date(scope, kStartDate);
  record.end_date = read_date(scope, kEndDate);
  if (record.start_date && record.end_date) {
    const std::uint32_t start = common::to_yyyymmdd(*record.start_date);
    const std::uint32_t end = common::to_yyyymmdd(*record.end_date);
    // The dates are compared as their to_yyyymmdd integers; equal dates pass, and CAL_005 is
    // skipped when either date is absent.
    if (end < start) {
      scope.report(
          {.code = "CAL_005",
           .field = "end_date",
           .observed = fmt::format("{}", end),
           .expected = fmt::format(">= {}", start),
           .message = fmt::format("end_date ({}), start_date ({}) tarihinden önce.", end, start),
           .remediation = "end_date tarihini start_date tarihine eşit veya sonrasına ayarlayın."});
    }
  }
  return record;
}

}  // namespace

std::array<std::optional<std::uint32_t>, kDaysPerWeek> day_values(const CalendarRecord& record) {
  std::array<std::optional<std::uint32_t>, kDaysPerWeek> days;
  // Copies each member through kDayMembers, so the array follows kDayColumns.
  for (std::size_t d = 0; d < kDaysPerWeek; ++d) days[d] = record.*kDayMembers[d];
  return days;
}

// All rows share one counter and one notice list.
TableResult<CalendarRecord> validate_calendar(const k1_parse::RawFile& file) {
  TableResult<CalendarRecord> result;
  result.records.reserve(file.rows.size());
  std::uint32_t counter = 0;
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    result.records.push_back(validate_row(file, rows, i, counter, result.notices));
  }
  return result;
}

}  // namespace gtfs_pipeline::k2::calendar

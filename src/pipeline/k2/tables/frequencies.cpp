/*
 * Validates frequencies.txt in two passes: collect_rows runs validate_row on each row, then
 * report_overlaps looks at all collected records together for overlapping periods of one trip. The
 * column slots are found once, at the first row, and kept in an optional owned by
 * validate_frequencies and captured by reference in the row lambda, so every later row is read
 * through the same slots. Each row reports into one FileFindings under its trip id, and
 * check_period needs the times and headway to be read before it runs.
 */
#include "pipeline/k2/tables/frequencies.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::frequencies {
namespace {

using common::Finding;
using common::OptText;
using common::RowFindings;

constexpr std::string_view kTripId = "trip_id";
constexpr std::string_view kStartTime = "start_time";
constexpr std::string_view kEndTime = "end_time";
constexpr std::string_view kHeadwaySecs = "headway_secs";
constexpr std::string_view kExactTimes = "exact_times";

// Headway 0 is FRQ_008; 1 to 59 seconds is FRQ_009; 60 and above pass.
constexpr std::uint32_t kMinRealisticHeadway = 60;  // shorter headways are implausible
constexpr std::uint32_t kMaxExactTimes = 1;
// Compared against the trimmed exact_times text, not the parsed number.
constexpr std::string_view kExactTimesScheduled = "1";

constexpr std::string_view kTimeExpected = "HH:MM:SS";
constexpr std::string_view kHeadwayExpected = "> 0";
constexpr std::string_view kExactTimesExpected = "0 or 1";
constexpr std::string_view kHeadwayRemediation = "headway_secs pozitif bir tam sayı olarak girin.";
constexpr std::string_view kExactTimesRemediation =
    "exact_times değerini 0 (frekans bazlı) veya 1 (tarifeli) olarak ayarlayın.";

using Cell = std::optional<std::string_view>;

// The columns frequencies.txt is read by, looked up once for the file.
struct FrequencyColumns {
  // Built from the first row only; the slots found there are used for every later row of the file,
  // so all rows must share that column layout.
  explicit FrequencyColumns(const common::RowMap& row)
      : trip_id(row.column_slot(kTripId)),
        start_time(row.column_slot(kStartTime)),
        end_time(row.column_slot(kEndTime)),
        headway_secs(row.column_slot(kHeadwaySecs)),
        exact_times(row.column_slot(kExactTimes)) {}

  common::ColumnSlot trip_id, start_time, end_time, headway_secs, exact_times;
};

// One row's cells of those columns; none where the file lacks the column.
struct FrequencyCells {
  FrequencyCells(const FrequencyColumns& c, const common::RowMap& row)
      : trip_id(row.cell(c.trip_id)),
        start_time(row.cell(c.start_time)),
        end_time(row.cell(c.end_time)),
        headway_secs(row.cell(c.headway_secs)),
        exact_times(row.cell(c.exact_times)) {}

  Cell trip_id, start_time, end_time, headway_secs, exact_times;
};

// FRQ_002 / FRQ_003: the time, or nothing after reporting a bad or blank cell.
std::optional<common::GtfsTime> read_time(RowFindings& out, std::string_view column, Cell cell,
                                          std::string_view code, std::string_view remediation) {
  auto parsed = common::parse_gtfs_time_cell(column, common::lexical_cell(cell));
  // A cell that does not parse is reported with its trimmed text; no value without an error means
  // the cell is blank or the column is absent.
  if (parsed.error) {
    out.report({.code = code,
                .field = std::string(column),
                .observed = common::trimmed_cell_text(cell),
                .expected = std::string(kTimeExpected),
                .message = std::move(*parsed.error),
                .remediation = remediation});
  } else if (!parsed.value && cell) {
    out.report({.code = code,
                .field = std::string(column),
                .observed = std::string(),
                .expected = std::string(kTimeExpected),
                .message = fmt::format("{} zorunludur.", column),
                .remediation = remediation});
  }
  return parsed.value;
}

std::optional<std::uint32_t> read_headway(RowFindings& out, Cell cell) {
  // Reports FRQ_004 for an unparseable or blank cell, FRQ_008 for 0 and FRQ_009 for 1 to 59; an
  // absent column gives no finding.
  auto parsed = common::parse_u32_cell(kHeadwaySecs, common::lexical_cell(cell));
  if (parsed.error) {
    out.report({.code = "FRQ_004",
                .field = std::string(kHeadwaySecs),
                .observed = common::trimmed_cell_text(cell),
                .expected = std::string(kHeadwayExpected),
                .message = std::move(*parsed.error),
                .remediation = kHeadwayRemediation});
  } else if (!parsed.value) {
    if (cell) {
      out.report({.code = "FRQ_004",
                  .field = std::string(kHeadwaySecs),
                  .observed = std::string(),
                  .expected = std::string(kHeadwayExpected),
                  .message = "headway_secs zorunludur.",
                  .remediation = kHeadwayRemediation});
    }
  } else if (*parsed.value == 0) {
    out.report({.code = "FRQ_008",
                .field = std::string(kHeadwaySecs),
                .observed = std::string("0"),
                .expected = std::string(kHeadwayExpected),
                .message = "headway_secs sıfırdan büyük olmalıdır.",
                .remediation = "headway_secs değerini pozitif bir saniye sayısına ayarlayın."});
  } else if (*parsed.value < kMinRealisticHeadway) {
    out.report(
        {.code = "FRQ_009",
         .field = std::string(kHeadwaySecs),
         .observed = fmt::format("{}s", *parsed.value),
         .expected = std::string("≥ 60s"),
         .message = fmt::format(
             "headway_secs '{}' saniye — 1 dakikadan kısa frekans gerçekçi değil.", *parsed.value),
         .remediation = "headway_secs değerini en az 60 saniye olarak ayarlayın."});
  }
  // The value is returned even when reported, so a headway of 30 stays in the record and
  // check_period still uses it.
  return parsed.value;
}

// FRQ_005 and FRQ_012. Seconds are 64-bit, so huge hour values do not wrap.
void check_period(RowFindings& out, const FrequencyCells& cells, const FrequencyRecord& record) {
  if (!record.start_time || !record.end_time) return;
  const std::uint64_t start = common::to_seconds(*record.start_time);
  const std::uint64_t end = common::to_seconds(*record.end_time);
  const std::string end_cell = common::trimmed_cell_text(cells.end_time);
  // Equal times count as not after; the early return keeps FRQ_012 from being judged on an
  // inverted period.
  if (end <= start) {
    out.report({.code = "FRQ_005",
                .field = std::string(kEndTime),
                .observed = end_cell,
                .expected = std::string("start_time'dan sonra"),
                .message = "end_time, start_time'dan sonra olmalıdır.",
                .remediation = "end_time değerini start_time'dan sonra olacak şekilde ayarlayın."});
    return;
  }
  // The exact_times cell itself decides: "01" parses as 1 but is not the
  // scheduled marker here.
  const auto headway = record.headway_secs.value_or(0);
  if (headway == 0 || common::trimmed_cell_text(cells.exact_times) != kExactTimesScheduled)
    return;
  // Example: start 06:00:00 (21600 s), end 07:00:00 (25200 s), headway 600: 3600 % 600 is 0, so
  // end_time lands on a departure and FRQ_012 is reported; with end 07:05:00 the remainder is 300
  // and nothing is reported.
  if ((end - start) % headway != 0) return;
  out.report({.code = "FRQ_012",
              .field = std::string(kEndTime),
              .observed = end_cell,
              .expected = fmt::format("last departure + 1..{} s", headway - 1),
              .message = fmt::format(
                  "exact_times=1 iken end_time ({}) son seferin kalkışına headway ({} sn) "
                  "kadar uzakta — son sefer belirsiz kalıyor.",
                  end_cell, headway),
              .remediation =
                  "end_time'ı son seferin kalkışından sonra, bir sonraki kalkıştan ÖNCE bir değere "
                  "ayarlayın."});
}

std::optional<std::uint32_t> read_exact_times(RowFindings& out, Cell cell) {
  // A blank or absent exact_times is not reported; values above 1 are reported with FRQ_007 and
  // still returned.
  auto parsed = common::parse_u32_cell(kExactTimes, common::lexical_cell(cell));
  if (parsed.error) {
    out.report({.code = "FRQ_007",
                .field = std::string(kExactTimes),
                .observed = common::trimmed_cell_text(cell),
                .expected = std::string(kExactTimesExpected),
                .message = std::move(*parsed.error),
                .remediation = kExactTimesRemediation});
  } else if (parsed.value && *parsed.value > kMaxExactTimes) {
    out.report({.code = "FRQ_007",
                .field = std::string(kExactTimes),
                .observed = fmt::format("{}", *parsed.value),
                .expected = std::string(kExactTimesExpected),
                .message = "exact_times 0 veya 1 olmalıdır.",
                .remediation = kExactTimesRemediation});
  }
  return parsed.value;
}

FrequencyRecord validate_row(common::FileFindings& findings,
                             std::optional<FrequencyColumns>& columns, common::RowMap row,
                             std::uint64_t line) {
  FrequencyRecord record;
  record.row_map = std::move(row);
  record.line = line;
  if (!columns) columns.emplace(record.row_map);
  // The cells are read from record.row_map after the move, not from the moved-from row.
  const FrequencyCells cells(*columns, record.row_map);
  // A missing column gives an empty trip_id; the view is copied into the record's own string.
  record.trip_id = cells.trip_id.value_or(std::string_view());
  OptText trip_entity_id = record.trip_id.empty() ? std::nullopt : OptText(record.trip_id);
  RowFindings out{findings, record.row_map, line, std::move(trip_entity_id)};

  // Only a present column whose trimmed cell is empty is FRQ_001, reported without an entity id;
  // an absent column is not.
  if (const auto cell = common::trimmed_cell(cells.trip_id); cell && cell->empty()) {
    out.report_as(std::nullopt, {.code = "FRQ_001",
                                 .field = std::string(kTripId),
                                 .observed = std::string(),
                                 .message = "trip_id zorunludur.",
                                 .remediation = "trip_id alanını doldurun."});
  }
  record.start_time = read_time(out, kStartTime, cells.start_time, "FRQ_002",
                                "HH:MM:SS formatında start_time girin.");
  record.end_time =
      read_time(out, kEndTime, cells.end_time, "FRQ_003", "HH:MM:SS formatında end_time girin.");
  record.headway_secs = read_headway(out, cells.headway_secs);
  // check_period can run before read_exact_times because it decides by the exact_times cell text,
  // not by record.exact_times.
  check_period(out, cells, record);
  record.exact_times = read_exact_times(out, cells.exact_times);
  return record;
}

// One timed period of a trip in the overlap pass.
struct Period {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::size_t record = 0;  // index into the record list
};

// FRQ_011: a period that starts before the latest end of the earlier periods
// of its trip. Trips are visited in the order of their first row; sorting
// keeps the pass n log n however the periods are arranged.
void report_overlaps(common::FileFindings& findings, const std::vector<FrequencyRecord>& records) {
  // Periods are grouped per trip, groups kept in the order each trip first appears; group_of_trip
  // maps a trip id to its index in groups.
  std::vector<std::vector<Period>> groups;
  absl::flat_hash_map<std::string_view, std::size_t> group_of_trip;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FrequencyRecord& r = records[i];
    // Rows without a trip id or with a missing time have no period to compare.
    if (r.trip_id.empty() || !r.start_time || !r.end_time) continue;
    const std::uint64_t start = common::to_seconds(*r.start_time);
    const std::uint64_t end = common::to_seconds(*r.end_time);
    // Inverted or empty periods, already FRQ_005, are left out of the overlap check.
    if (end <= start) continue;
    // The keys view trip_id strings inside records, which this pass only reads, so the views stay
    // valid while the map is used.
    const auto [it, inserted] = group_of_trip.try_emplace(r.trip_id, groups.size());
    if (inserted) groups.emplace_back();
    groups.at(it->second).push_back({start, end, i});
  }
  for (auto& group : groups) {
    if (group.size() < 2) continue;
    // Stable, so periods with equal starts stay in file order and the later row is the one
    // reported.
    std::stable_sort(group.begin(), group.end(),
                     [](const Period& a, const Period& b) { return a.start < b.start; });
    std::uint64_t latest_end = group.front().end;
    for (std::size_t k = 1; k < group.size(); ++k) {
      const Period& p = group[k];
      // Example for one trip: 06:00–07:00, 06:30–08:00, 07:30–09:00. After the first, latest_end
      // is 07:00; 06:30 is earlier, so the second row gets FRQ_011 and latest_end becomes 08:00;
      // 07:30 is earlier again, so the third is reported too. A period starting exactly at
      // latest_end is not an overlap.
      if (p.start < latest_end) {
        const FrequencyRecord& r = records.at(p.record);
        RowFindings out{findings, r.row_map, r.line, r.trip_id};
        out.report(
            {.code = "FRQ_011",
             .field = std::string(kStartTime),
             .observed = common::get_trimmed_text(r.row_map, kStartTime),
             .expected = std::string("önceki dönemle çakışmamalı"),
             .message = fmt::format(
                 "trip_id '{}' için frequencies dönemleri zaman aralığı çakışıyor.", r.trip_id),
             .remediation =
                 "Aynı trip'in frequencies dönemlerini çakışmayacak biçimde ayarlayın."});
      }
      // A running maximum rather than the previous end, so one long early period is compared
      // against every later start.
      latest_end = std::max(latest_end, p.end);
    }
  }
}

}  // namespace

TableResult<FrequencyRecord> validate_frequencies(const k1_parse::RawFile& file) {
  common::FileFindings findings{file.name, gtfs_core::EntityType::Trip};
  TableResult<FrequencyRecord> result;
  std::optional<FrequencyColumns> columns;  // looked up at the first row
  result.records =
      common::collect_rows<FrequencyRecord>(file, [&](common::RowMap row, std::uint64_t line) {
        return validate_row(findings, columns, std::move(row), line);
      });
  // Runs after every row has been collected, because overlaps span rows.
  report_overlaps(findings, result.records);
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::frequencies

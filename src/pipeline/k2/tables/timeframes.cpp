/*
 * Validates each row of timeframes.txt into a TimeframeRecord, then checks the intervals across
 * rows. validate_timeframes has collect_rows_in_blocks call validate_row per row; validate_row
 * reads the group id, the service id and both times, and reports TFR_001, TFR_003, TFR_007,
 * TFR_006 and TFR_004 through a RowFindings bound to that row. Once every record exists,
 * report_overlaps groups the rows that have both times by (timeframe_group_id, service_id) and
 * reports TFR_005 for neighbours that overlap. All notices go into one FileFindings, whose list
 * becomes the result's notices.
 */
#include "pipeline/k2/tables/timeframes.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"

namespace gtfs_pipeline::k2::timeframes {
namespace {

using common::Finding;
using common::OptText;
using common::RowFindings;

constexpr std::string_view kGroupId = "timeframe_group_id";
constexpr std::string_view kServiceId = "service_id";
constexpr std::string_view kStartTime = "start_time";
constexpr std::string_view kEndTime = "end_time";

constexpr std::uint32_t kLastHourOfDay = 24;  // 24:00:00 is the latest allowed time
// Expected value shown when a cell must be filled, used by TFR_001 and TFR_007.
constexpr std::string_view kFilledExpected = "dolu";

// TFR_003: the time, or nothing after reporting a cell that does not parse.
std::optional<common::GtfsTime> read_time(RowFindings& out, std::string_view column) {
  auto parsed = common::parse_gtfs_time(out.row, column);
  if (parsed.error) {
    // The remediation names whichever of the two time columns failed to parse.
    const std::string_view remediation =
        column == kStartTime ? "start_time için HH:MM:SS formatında geçerli bir değer girin."
                             : "end_time için HH:MM:SS formatında geçerli bir değer girin.";
    out.report({.code = "TFR_003",
                .field = std::string(column),
                .observed = common::get_trimmed_text(out.row, column),
                .expected = std::string("HH:MM:SS"),
                .message = std::move(*parsed.error),
                .remediation = remediation});
  }
  return parsed.value;
}

// TFR_006: beyond 24:00:00.
void check_range(RowFindings& out, std::string_view column,
                 const std::optional<common::GtfsTime>& time) {
  // An absent time is not range-checked.
  if (!time) return;
  // Example: 24:00:00 passes, while 24:00:01 and 25:00:00 are beyond and get TFR_006.
  const bool beyond = time->hours > kLastHourOfDay ||
                      (time->hours == kLastHourOfDay && (time->minutes != 0 || time->seconds != 0));
  if (!beyond) return;
  out.report({.code = "TFR_006",
              .field = std::string(column),
              .observed = common::get_trimmed_text(out.row, column),
              .expected = std::string("<= 24:00:00"),
              .message = fmt::format("{} değeri 24:00:00'dan büyük olamaz.", column),
              .remediation =
                  "timeframes.txt'te start_time/end_time değerlerini 24:00:00 ve altına indirin."});
}

TimeframeRecord validate_row(common::FileFindings& findings, common::RowMap row,
                             std::uint64_t line) {
  TimeframeRecord record;
  // The row map is moved into the record first, and `map` then refers to the record's own copy,
  // which RowFindings and all later reads use.
  record.row_map = std::move(row);
  record.line = line;
  const common::RowMap& map = record.row_map;
  record.timeframe_group_id = common::get_raw_field(map, kGroupId);
  // An empty group id gives the row's findings no entity id.
  OptText entity_id =
      record.timeframe_group_id.empty() ? std::nullopt : OptText(record.timeframe_group_id);
  RowFindings out{findings, map, line, std::move(entity_id)};

  // Only a cell that exists and is blank after trimming raises TFR_001; when get_trimmed_field
  // gives no cell, nothing is reported.
  if (const auto cell = common::get_trimmed_field(map, kGroupId); cell && cell->empty()) {
    out.report_as(std::nullopt,
                  {.code = "TFR_001",
                   .field = std::string(kGroupId),
                   .expected = std::string(kFilledExpected),
                   .message = "timeframe_group_id zorunludur.",
                   .remediation = "Her zaman dilimi kaydı için bir timeframe_group_id girin."});
  }
  record.service_id = common::get_raw_field(map, kServiceId);
  record.start_time = read_time(out, kStartTime);
  record.end_time = read_time(out, kEndTime);

  // Blankness is read from the cells, not from the parsed times, so a time that failed to parse
  // still counts as filled here.
  const bool start_blank = common::is_blank_field(map, kStartTime);
  const bool end_blank = common::is_blank_field(map, kEndTime);
  // Example: start_time "08:00:00" with end_time blank gives TFR_007 on end_time, and the message
  // names start_time as the one defined.
  if (start_blank != end_blank) {
    const std::string_view blank = start_blank ? kStartTime : kEndTime;
    const std::string_view other = start_blank ? kEndTime : kStartTime;
    out.report({.code = "TFR_007",
                .field = std::string(blank),
                .observed = std::string(),
                .expected = std::string(kFilledExpected),
                .message = fmt::format("{} tanımlıyken {} da tanımlanmalıdır.", other, blank),
                .remediation =
                    "timeframes.txt'te start_time ve end_time alanlarını birlikte doldurun veya "
                    "ikisini de boş bırakın."});
  }

  check_range(out, kStartTime, record.start_time);
  check_range(out, kEndTime, record.end_time);

  // Compared in seconds, and equal times fail too: 08:00:00 to 08:00:00 gives TFR_004. This runs
  // even when a time was already found beyond 24:00:00.
  if (record.start_time && record.end_time &&
      common::to_seconds(*record.end_time) <= common::to_seconds(*record.start_time)) {
    out.report({.code = "TFR_004",
                .field = std::string(kEndTime),
                .observed = common::get_trimmed_text(map, kEndTime),
                .expected = std::string("> start_time"),
                .message = "end_time, start_time'dan büyük olmalıdır.",
                .remediation = "end_time değerini start_time'dan sonraya ayarlayın."});
  }
  return record;
}

// Start and end in seconds from to_seconds, plus the row's line for the finding.
struct Interval {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t line = 0;
};

// The intervals of one (timeframe_group_id, service_id) pair.
struct PairIntervals {
  // Views of the first record's strings; they stay valid because `records` is not changed while
  // report_overlaps runs.
  std::string_view group_id;
  std::string_view service_id;
  std::vector<Interval> intervals;
};

// TFR_005: neighbours in start order whose intervals overlap. Pairs are
// visited in the order of their first row.
void report_overlaps(common::FileFindings& findings, const std::vector<TimeframeRecord>& records) {
  std::vector<PairIntervals> pairs;
  // Maps a pair to its slot in `pairs`, so lookups are hashed while `pairs` keeps the order in
  // which each pair first appears.
  absl::flat_hash_map<std::pair<std::string_view, std::string_view>, std::size_t> pair_index;
  for (const TimeframeRecord& r : records) {
    // A row missing either time takes no part in the overlap check.
    if (!r.start_time || !r.end_time) continue;
    const auto key =
        std::make_pair(std::string_view(r.timeframe_group_id), std::string_view(r.service_id));
    const auto [it, inserted] = pair_index.try_emplace(key, pairs.size());
    if (inserted) pairs.push_back({key.first, key.second, {}});
    pairs.at(it->second)
        .intervals.push_back(
            {common::to_seconds(*r.start_time), common::to_seconds(*r.end_time), r.line});
  }
  for (PairIntervals& pair : pairs) {
    auto& list = pair.intervals;
    if (list.size() < 2) continue;
    // A stable sort keeps file order among equal starts, so the row reported as `next` is the same
    // in every run.
    std::stable_sort(list.begin(), list.end(),
                     [](const Interval& a, const Interval& b) { return a.start < b.start; });
    for (std::size_t k = 0; k + 1 < list.size(); ++k) {
      const Interval& current = list[k];
      const Interval& next = list[k + 1];
      // Intervals that only touch do not overlap: 08:00–09:00 followed by 09:00–10:00 passes.
      if (next.start >= current.end) continue;
      // The notice points at the later-starting row's line; observed lists that line first, then
      // the line of the earlier row.
      findings.notices.push_back(common::make_k2_notice_at(
          findings.counter,
          {.entity_type = gtfs_core::EntityType::Row,
           .entity_id = std::string(pair.group_id),
           .file = findings.file,
           .line = next.line},
          {.code = "TFR_005",
           .field = std::string(kStartTime),
           .observed = fmt::format("{} / {}", next.line, current.line),
           .message =
               fmt::format("timeframe_group_id '{}' service_id '{}': {}–{}s ile {}s aralıkları "
                           "örtüşüyor.",
                           pair.group_id, pair.service_id, current.start, current.end, next.start),
           .remediation =
               "Aynı grup ve service_id içindeki zaman aralıklarının örtüşmediğinden emin olun."}));
    }
  }
}

}  // namespace

TableResult<TimeframeRecord> validate_timeframes(const k1_parse::RawFile& file) {
  common::FileFindings findings{file.name, gtfs_core::EntityType::Row};
  TableResult<TimeframeRecord> result;
  // Every row is validated before report_overlaps runs, so it sees all records, and its TFR_005
  // notices come after all the per-row findings.
  result.records = common::collect_rows_in_blocks<TimeframeRecord>(file, findings, validate_row);
  report_overlaps(findings, result.records);
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::timeframes

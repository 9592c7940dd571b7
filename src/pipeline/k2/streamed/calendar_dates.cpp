/*
 * Streams calendar_dates.txt once, record by record, checking each row's service_id, date and
 * exception_type and folding what parsed into per-service accumulators. run_frame hands each
 * record to read_row, which reports problems through add and passes the parsed date and type to
 * fold_row. service_rows keeps one ServiceRows per service_id in first appearance order, found
 * through a hash map with a last-used shortcut. After the stream ends, finish reports a read
 * failure and services with too many rows, then build_index moves the sorted date lists into the
 * caller's CalendarDateIndex. Every notice takes its number from the one counter in frame, so
 * numbers follow the order notices are added.
 */
#include "pipeline/k2/streamed/calendar_dates.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_columns.hpp"
#include "pipeline/k2/streamed/streamed_frame.hpp"
#include "platform/calendar_date.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::calendar_dates {
namespace {

using common::Finding;
using gtfs_core::EntityType;
using streamed::cell_at;
using streamed::ColumnIndex;
using streamed::find_column;
using Fields = std::span<const std::string_view>;

// Years outside [2000, 2099] still parse and are indexed; they only raise CLD_005.
constexpr std::uint32_t kMinPlausibleYear = 2000;
constexpr std::uint32_t kMaxPlausibleYear = 2099;
// A service with more rows than this, so 61 or more, gets CLD_006 in finish. Every row with that
// service_id counts, also rows whose date or type failed.
constexpr std::uint32_t kMaxRowsPerService = 60;
constexpr std::uint32_t kExceptionAdded = 1;
constexpr std::uint32_t kExceptionRemoved = 2;
constexpr std::size_t kDateLength = 8;
constexpr std::uint32_t kYearFactor = 10'000;
constexpr std::uint32_t kMonthFactor = 100;

constexpr std::string_view kDateRemediation = "YYYYMMDD formatında tarihi girin.";
constexpr std::string_view kExceptionTypeRemediation =
    "exception_type değerini 1 (hizmet eklendi) veya 2 (hizmet kaldırıldı) olarak ayarlayın.";

struct Columns {
  ColumnIndex service_id, date, exception_type;
};

struct Date {
  std::uint32_t year = 0, month = 0, day = 0;
};

// A valid date, or the message of the first step that failed.
std::variant<Date, std::string> parse_date(std::string_view t) {
  // The length is checked before any part is parsed, so '2024035' (7 characters) fails here. Each
  // of the three parts must parse as an unsigned integer, and is_valid_calendar_date has the final
  // say on the combination.
  if (t.size() != kDateLength) return fmt::format("'{}' YYYYMMDD formatında değil.", t);
  const auto year = common::parse_unsigned_integer(t.substr(0, 4));
  if (!year) return fmt::format("'{}' geçersiz yıl.", t);
  const auto month = common::parse_unsigned_integer(t.substr(4, 2));
  if (!month) return fmt::format("'{}' geçersiz ay.", t);
  const auto day = common::parse_unsigned_integer(t.substr(6, 2));
  if (!day) return fmt::format("'{}' geçersiz gün.", t);
  if (!gtfs_platform::is_valid_calendar_date(*year, *month, *day))
    return fmt::format("'{}' takvimde olmayan tarih.", t);
  return Date{*year, *month, *day};
}

// What the rows of one service add up to, until the index is built.
struct ServiceRows {
  std::string service_id;
  // Saturates at the uint32 maximum instead of wrapping; see fold_row.
  std::uint32_t rows = 0;
  // Line of the service's first row, set once when the entry is created.
  std::uint64_t first_line = 0;
  // Engaged as soon as a row of this type appears, even when that row's date failed, so a service
  // can end with an engaged but empty list; build_index indexes only engaged lists.
  std::optional<std::vector<std::uint32_t>> added;    // a row had exception_type 1
  std::optional<std::vector<std::uint32_t>> removed;  // a row had exception_type 2
};

// Working state of one call.
struct CalendarDatesState {
  const k1_parse::RawFile& file;
  CalendarDateIndex& index;
  Columns columns;
  std::vector<ServiceRows> services;  // in order of first appearance
  // Maps an id to its position in services; positions stay valid because entries are only
  // appended.
  absl::flat_hash_map<std::string, std::size_t, common::TextHash, common::TextEq> service_at;
  std::size_t last_service = 0;  // rows of one service usually stand together
  streamed::FrameState frame;

  // Bundles the file name, notice list, shared counter and the frame's arc012 state for the
  // streamed helpers, so their notices are numbered in the same sequence as those from add.
  streamed::NoticeSink sink() { return {file.name, frame.notices, frame.counter, &frame.arc012}; }
};

// A Service finding without row map.
void add(CalendarDatesState& s, Finding f) {
  // Every finding of this file is filed under the Service entity and numbered from the shared
  // counter, so numbers follow call order.
  f.entity_type = EntityType::Service;
  f.file = std::string(s.file.name);
  s.frame.notices.push_back(common::make_k2_notice(s.frame.counter, std::move(f)));
}

std::optional<std::uint32_t> read_date(CalendarDatesState& s, std::string_view text,
                                       std::string_view service_id,
                                       const common::OptText& entity_id, std::uint64_t line) {
  // An empty date is reported even when the date column is absent, unlike an empty exception_type;
  // the row then stores no date.
  if (text.empty()) {
    add(s, {.code = "CLD_002",
            .entity_id = entity_id,
            .line = line,
            .field = "date",
            .observed = std::string(),
            .expected = "YYYYMMDD",
            .message = "date zorunludur.",
            .remediation = kDateRemediation});
    return std::nullopt;
  }
  auto parsed = parse_date(text);
  // On failure the variant holds the message of the first failed step, which is moved into the
  // finding.
  if (auto* message = std::get_if<std::string>(&parsed)) {
    add(s, {.code = "CLD_002",
            .entity_id = entity_id,
            .line = line,
            .field = "date",
            .observed = std::string(text),
            .expected = "YYYYMMDD",
            .message = std::move(*message),
            .remediation = kDateRemediation});
    return std::nullopt;
  }
  const Date d = std::get<Date>(parsed);
  // An implausible year is reported, but the date is still returned and indexed below.
  if (d.year < kMinPlausibleYear || d.year > kMaxPlausibleYear)
    add(s, {.code = "CLD_005",
            .entity_id = entity_id,
            .line = line,
            .field = "date",
            .observed = fmt::format("{}-{:02}-{:02}", d.year, d.month, d.day),
            .expected = "2000–2099",
            .message =
                fmt::format("service_id '{}' için tarih {}-{:02}-{:02} makul yıl aralığı dışında.",
                            service_id, d.year, d.month, d.day),
            .remediation = "GTFS tarihleri 2000–2099 yılları arasında olmalıdır."});
  // Packs the date as one number, for example 2024-03-05 becomes 2024 * 10'000 + 3 * 100 + 5 =
  // 20240305, so numeric order matches calendar order when the lists are sorted.
  return d.year * kYearFactor + d.month * kMonthFactor + d.day;
}

std::optional<std::uint32_t> read_exception_type(CalendarDatesState& s, std::string_view text,
                                                 const common::OptText& entity_id,
                                                 std::uint64_t line) {
  // An empty value is reported only when the exception_type column exists; with the column
  // missing, every row quietly has no type.
  if (text.empty()) {
    if (s.columns.exception_type)
      add(s, {.code = "CLD_003",
              .entity_id = entity_id,
              .line = line,
              .field = "exception_type",
              .observed = std::string(),
              .expected = "1 or 2",
              .message = "exception_type zorunludur.",
              .remediation =
                  "exception_type değerini 1 (eklendi) veya 2 (kaldırıldı) olarak ayarlayın."});
    return std::nullopt;
  }
  const auto v = common::parse_unsigned_integer(text);
  if (!v) {
    add(s, {.code = "CLD_003",
            .entity_id = entity_id,
            .line = line,
            .field = "exception_type",
            .observed = std::string(text),
            .expected = "1 or 2",
            .message = fmt::format("exception_type '{}' geçersiz; 1 veya 2 olmalıdır.", text),
            .remediation = kExceptionTypeRemediation});
    return std::nullopt;
  }
  // Any parsed value other than 1 or 2, such as 0 or 3, is rejected; the row still counts toward
  // its service but adds no date.
  if (*v != kExceptionAdded && *v != kExceptionRemoved) {
    add(s, {.code = "CLD_003",
            .entity_id = entity_id,
            .line = line,
            .field = "exception_type",
            .observed = std::to_string(*v),
            .expected = "1 or 2",
            .message = "exception_type 1 veya 2 olmalıdır.",
            .remediation = kExceptionTypeRemediation});
    return std::nullopt;
  }
  return v;
}

// Rows of one service usually stand together, so the last-used position is tried first and the map
// is consulted only when the id changes. try_emplace records the position services.size() just
// before push_back, so the map and the vector stay in step.
ServiceRows& service_rows(CalendarDatesState& s, std::string_view service_id, std::uint64_t line) {
  if (s.last_service < s.services.size() && s.services[s.last_service].service_id == service_id)
    return s.services[s.last_service];
  const auto [it, inserted] = s.service_at.try_emplace(service_id, s.services.size());
  // first_line is fixed here to the line of the service's first row and never updated.
  if (inserted) s.services.push_back(ServiceRows{std::string(service_id), 0, line, {}, {}});
  s.last_service = it->second;
  return s.services.at(it->second);
}

void fold_row(CalendarDatesState& s, std::string_view service_id, std::optional<std::uint32_t> date,
              std::optional<std::uint32_t> type, std::uint64_t line) {
  ServiceRows& acc = service_rows(s, service_id, line);
  // Saturating count: once it reaches 4,294,967,295 further rows leave it there.
  if (acc.rows < std::numeric_limits<std::uint32_t>::max()) ++acc.rows;
  // A row without a valid type is counted but adds to neither list.
  if (!type) return;
  auto& dates = *type == kExceptionAdded ? acc.added : acc.removed;
  // The list is created before the date is checked, so a type 1 row with a bad date still makes
  // the service appear in added_dates, possibly with no dates at all.
  if (!dates) dates.emplace();
  if (date) dates->push_back(*date);
}

// Moves the accumulated services into the index, date lists sorted.
void build_index(CalendarDatesState& s) {
  CalendarDateIndex& index = s.index;
  for (ServiceRows& acc : s.services) {
    // Every service with a non-empty id gets rows_per_service and first_line entries, even when it
    // contributed no valid date.
    index.rows_per_service.emplace(acc.service_id, acc.rows);
    index.first_line.emplace(acc.service_id, acc.first_line);
    for (auto [list, into] : {std::pair{&acc.added, &index.added_dates},
                              std::pair{&acc.removed, &index.removed_dates}}) {
      // A service with no row of this type is left out of that map; repeated dates are kept, side
      // by side after sorting.
      if (!*list) continue;
      std::sort((*list)->begin(), (*list)->end());
      // The list is moved out, so the accumulators are spent after this call and build_index must
      // run only once.
      into->emplace(acc.service_id, std::move(**list));
    }
  }
}

void read_row(CalendarDatesState& s, Fields fields, std::uint64_t line) {
  const auto sink = s.sink();
  const auto& headers = s.file.headers;
  streamed::check_field_count(sink, fields.size(), headers.size(), line);
  // A repeated header row is dropped before it is counted in row_count or observed for padding.
  if (streamed::drop_header_repeat(sink, fields, headers, line)) return;
  ++s.index.row_count;
  s.frame.padding.observe(line, fields, headers, headers.size());

  // service_id is taken as read, untrimmed, while date and exception_type are trimmed below; a
  // missing column yields an empty id.
  const std::string_view service_id = cell_at(fields, s.columns.service_id).value_or("");
  const common::OptText entity_id =
      service_id.empty() ? common::OptText() : common::OptText(std::string(service_id));
  // CLD_001 is raised only when the column exists. Rows with an empty id are still checked for
  // date and type but are folded into no service, so they reach neither the index nor the CLD_006
  // count.
  if (service_id.empty() && s.columns.service_id)
    add(s, {.code = "CLD_001",
            .line = line,
            .field = "service_id",
            .observed = std::string(),
            .message = "service_id zorunludur.",
            .remediation = "service_id alanını doldurun."});
  const auto trimmed = [&](const ColumnIndex& column) {
    return gtfs_platform::trim_white_space(cell_at(fields, column).value_or(""));
  };
  const auto date = read_date(s, trimmed(s.columns.date), service_id, entity_id, line);
  const auto type = read_exception_type(s, trimmed(s.columns.exception_type), entity_id, line);
  if (!service_id.empty()) fold_row(s, service_id, date, type, line);
}

void finish(CalendarDatesState& s, const streamed::FrameOutcome& outcome) {
  const auto sink = s.sink();
  // A read failure is reported first; the services gathered before it are still checked and
  // indexed.
  if (outcome.read_error) {
    streamed::report_read_failure(sink, *outcome.read_error);
  }
  for (const ServiceRows& acc : s.services) {
    // Exactly 60 rows pass and 61 raise CLD_006; these findings come in first appearance order of
    // the services.
    if (acc.rows <= kMaxRowsPerService) continue;
    add(s, {.code = "CLD_006",
            .entity_id = acc.service_id,
            .field = "service_id",
            .observed = std::to_string(acc.rows),
            .expected = "≤ 60",
            .message = fmt::format("'{}' servisinin {} istisna günü var; bu çok fazla olabilir.",
                                   acc.service_id, acc.rows),
            .remediation =
                "Çok sayıda istisna yerine calendar.txt'te normal servis periyodu tanımlayın."});
  }
  // build_index adds no notices, so the three summaries below take the highest notice numbers.
  build_index(s);
  streamed::report_padding_summary(sink, s.frame.padding);
  streamed::report_unclosed_quote(sink, s.frame.saw_unclosed_quote);
  streamed::report_rfc4180_summary(sink, s.frame.rfc);
}

}  // namespace

CalendarDatesResult validate_calendar_dates(const k1_parse::RawFile& file,
                                            std::span<const std::uint8_t> feed) {
  CalendarDatesResult out;
  // Columns are located once from the header; an absent column makes its cell read as missing in
  // every row.
  CalendarDatesState s{
      file,
      out.index,
      Columns{find_column(file.headers, "service_id"), find_column(file.headers, "date"),
              find_column(file.headers, "exception_type")},
      {},
      {},
      0,
      {}};
  const auto outcome = streamed::run_frame(file, feed, nullptr, s.frame,
                                           [&](std::span<const std::string_view> fields,
                                               std::uint64_t line) { read_row(s, fields, line); });
  // After an open failure finish still runs, so the summaries and the index are built from
  // whatever rows arrived.
  if (outcome.open_failure) streamed::report_open_failure(s.sink(), *outcome.open_failure);
  finish(s, outcome);
  // unavailable reflects only a read error, not an open failure.
  out.unavailable = outcome.read_error.has_value();
  out.notices = std::move(s.frame.notices);
  return out;
}

}  // namespace gtfs_pipeline::k2::calendar_dates

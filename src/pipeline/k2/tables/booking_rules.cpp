/*
 * Validates booking_rules.txt, turning each row into a BookingRuleRecord and collecting notices.
 * validate_booking_rules keeps one set of seen booking_rule_id values for the whole file and
 * passes every row to validate_row. validate_row builds a RowContext around the record, reads the
 * booking type and notes which prior-notice columns are filled. It then parses the times and
 * integers into the record, and only after that runs the cross-column rules, which read those
 * parsed values. Which prior-notice columns a row needs or may hold depends on its booking type.
 * The rules on day-and-time pairs and on contact formats apply to every row.
 */
#include "pipeline/k2/tables/booking_rules.hpp"

#include <charconv>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "pipeline/k2/parsers/field_parsers_url.hpp"

namespace gtfs_pipeline::k2::booking_rules {
namespace {

using common::Finding;
using common::OptText;
using common::RowFindings;
using common::RowMap;

constexpr std::string_view kBookingRuleId = "booking_rule_id";
constexpr std::string_view kBookingType = "booking_type";
constexpr std::string_view kDurationMin = "prior_notice_duration_min";
constexpr std::string_view kDurationMax = "prior_notice_duration_max";
constexpr std::string_view kLastDay = "prior_notice_last_day";
constexpr std::string_view kLastTime = "prior_notice_last_time";
constexpr std::string_view kStartDay = "prior_notice_start_day";
constexpr std::string_view kStartTime = "prior_notice_start_time";
constexpr std::string_view kServiceId = "prior_notice_service_id";
constexpr std::string_view kBookingUrl = "booking_url";
constexpr std::string_view kInfoUrl = "info_url";
constexpr std::string_view kPhoneNumber = "phone_number";

// Booking types of GTFS-Flex.
constexpr std::uint8_t kRealTime = 0;
constexpr std::uint8_t kSameDay = 1;
constexpr std::uint8_t kPriorDay = 2;
// One past the largest valid booking type; read_booking_type accepts 0 to 2 by testing value < 3.
constexpr std::uint32_t kBookingTypeCount = 3;

// Shown as the expected value in notices about a column that must be left empty.
constexpr std::string_view kEmptyExpected = "(boş)";
constexpr std::string_view kBookingTypeExpected = "0-2";
constexpr std::string_view kBookingTypeRemediation =
    "booking_type alanını 0 (anlık), 1 (aynı gün) veya 2 (önceki gün) yapın.";

// A signed 64-bit decimal integer: optional "+" or "-", then digits only.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  // std::from_chars accepts a leading '-' but not '+', so the '+' is stripped first. '+-5' is
  // refused here, because after stripping, from_chars would read '-5' as valid.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Fails on empty text, on any trailing character ('12a', '1.5'), and on values outside int64,
  // where from_chars reports result_out_of_range.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Which prior-notice columns hold a value in the row (present and not blank).
struct Filled {
  // Filled means not blank as read, whether or not the value later parses, so a cell like 'abc'
  // counts as filled for the booking-type rules.
  bool duration_min = false;
  bool duration_max = false;
  bool last_day = false;
  bool last_time = false;
  bool start_day = false;
  bool start_time = false;
  bool service_id = false;
};

Filled filled_columns(const RowMap& row) {
  return {!common::is_blank_field(row, kDurationMin), !common::is_blank_field(row, kDurationMax),
          !common::is_blank_field(row, kLastDay),     !common::is_blank_field(row, kLastTime),
          !common::is_blank_field(row, kStartDay),    !common::is_blank_field(row, kStartTime),
          !common::is_blank_field(row, kServiceId)};
}

// The row under validation: its record, findings and the booking_rule_id
// text that some findings name even when it is empty.
struct RowContext {
  // Refers to the record being built in validate_row, so a RowContext must not outlive that
  // record.
  BookingRuleRecord& record;
  RowFindings out;

  const RowMap& row() const { return record.row_map; }
  // Passes booking_rule_id as entity text even when it is empty, whereas the default entity id in
  // out is unset for an empty id. BKR_020 to BKR_023 use this path.
  void report_with_id_text(Finding f) { out.report_as(record.booking_rule_id, std::move(f)); }
};

// BKR_019: a repeated or missing booking_rule_id.
void check_identifier(RowContext& c, absl::flat_hash_set<std::string>& seen) {
  const auto cell = c.row().find(kBookingRuleId);
  // A row with no cells, or with no booking_rule_id column, is not checked here.
  if (c.row().empty() || cell == c.row().end()) return;
  // The raw cell is tested, so a cell of spaces is not empty and counts as an id.
  if (cell->second.empty()) {
    c.out.report_as(std::nullopt,
                    {.code = "BKR_019",
                     .field = std::string(kBookingRuleId),
                     .observed = std::string(),
                     .message = "booking_rule_id zorunludur.",
                     .remediation = "Her rezervasyon kuralına benzersiz bir booking_rule_id "
                                    "verin."});
    return;
  }
  // insert returns true only for the first occurrence, so the first row with an id passes and each
  // later row repeating that exact text gets BKR_019. The comparison uses the untrimmed text, so
  // 'A' and 'A ' are distinct.
  if (seen.insert(std::string(cell->second)).second) return;
  c.out.report(
      {.code = "BKR_019",
       .field = std::string(kBookingRuleId),
       .observed = std::string(cell->second),
       .message = fmt::format("booking_rule_id '{}' yineleniyor; bu alan dosyanın birincil "
                              "anahtarıdır.",
                              cell->second),
       .remediation = "Her satıra benzersiz bir booking_rule_id verin."});
}

// BKR_016: the booking type, or nothing for an absent, blank or invalid cell.
std::optional<std::uint8_t> read_booking_type(RowContext& c) {
  const auto cell = common::get_trimmed_field(c.row(), kBookingType);
  // An absent column gives no type and no notice, and the type-dependent rules are then skipped
  // for the row.
  if (!cell) return std::nullopt;
  if (cell->empty()) {
    c.out.report({.code = "BKR_016",
                  .field = std::string(kBookingType),
                  .observed = std::string(),
                  .expected = std::string(kBookingTypeExpected),
                  .message = "booking_type zorunludur.",
                  .remediation = kBookingTypeRemediation});
    return std::nullopt;
  }
  // '2' gives 2. '3' parses but is not below kBookingTypeCount, so it falls through to BKR_016
  // like text that does not parse.
  const auto value = common::parse_unsigned_integer(*cell);
  if (value && *value < kBookingTypeCount) return static_cast<std::uint8_t>(*value);
  c.out.report({.code = "BKR_016",
                .field = std::string(kBookingType),
                .observed = std::string(*cell),
                .expected = std::string(kBookingTypeExpected),
                .message = fmt::format(
                    "booking_type '{}' geçerli bir değer değil (0, 1 veya 2 olmalıdır).", *cell),
                .remediation = kBookingTypeRemediation});
  return std::nullopt;
}

// BKR_025 for a time column that does not parse.
void check_time(RowContext& c, std::string_view column) {
  // The notice's observed value is the parser's error text, while the message shows the trimmed
  // cell.
  auto parsed = common::parse_gtfs_time(c.row(), column);
  if (!parsed.error) return;
  c.out.report(
      {.code = "BKR_025",
       .field = std::string(column),
       .observed = std::move(*parsed.error),
       .expected = std::string("HH:MM:SS"),
       .message = fmt::format("{} '{}' geçerli bir GTFS saati değil.", column,
                              common::get_trimmed_text(c.row(), column)),
       .remediation =
           "Saati HH:MM:SS biçiminde yazın; gece yarısını aşan servisler için 24'ten büyük "
           "saat kullanın (örn. 25:10:00)."});
}

// One optional integer column: the value, or nothing after BKR_023.
std::optional<std::int64_t> opt_int_checked(RowContext& c, std::string_view column) {
  const auto cell = common::get_trimmed_field(c.row(), column);
  // Absent or blank cells give no value and no notice; whether they are required is left to
  // check_booking_type_matrix and check_pairs.
  if (!cell || cell->empty()) return std::nullopt;
  if (const auto value = parse_i64(*cell)) return value;
  c.report_with_id_text(
      {.code = "BKR_023",
       .field = std::string(column),
       .observed = std::string(*cell),
       .expected = std::string("tam sayı"),
       .message = fmt::format("{} '{}' tam sayı olarak okunamıyor.", column, *cell),
       .remediation = "Bu alanı tam sayı olarak girin."});
  return std::nullopt;
}

// Which prior-notice columns each booking type requires or forbids.
void check_booking_type_matrix(RowContext& c, std::uint8_t type, const Filled& f) {
  // The trimmed booking_type text, shown as the observed value in notices about forbidden columns.
  const std::string type_text = common::get_trimmed_text(c.row(), kBookingType);
  // Real-time booking forbids the six prior-notice day, time and duration columns. A single
  // BKR_004 is reported however many are filled, always under prior_notice_duration_min.
  // prior_notice_service_id is left to BKR_014.
  if (type == kRealTime && (f.duration_min || f.duration_max || f.last_day || f.last_time ||
                            f.start_day || f.start_time)) {
    c.out.report(
        {.code = "BKR_004",
         .field = std::string(kDurationMin),
         .observed = type_text,
         .expected = std::string(kEmptyExpected),
         .message = "booking_type=0 (anlık rezervasyon) iken prior_notice alanları dolu olmamalı.",
         .remediation =
             "Anlık rezervasyon için prior_notice alanlarını kaldırın ya da booking_type "
             "değerini düzeltin."});
  }
  // Prior-day booking forbids both durations, each under its own code.
  if (type == kPriorDay && f.duration_max) {
    c.out.report({.code = "BKR_005",
                  .field = std::string(kDurationMax),
                  .observed = common::get_trimmed_text(c.row(), kDurationMax),
                  .expected = std::string(kEmptyExpected),
                  .message = "booking_type=2 iken prior_notice_duration_max yasaktır.",
                  .remediation = "prior_notice_duration_max yalnızca booking_type=1 (aynı gün) ile "
                                 "kullanılabilir."});
  }
  if (type == kPriorDay && f.duration_min) {
    c.out.report({.code = "BKR_012",
                  .field = std::string(kDurationMin),
                  .observed = common::get_trimmed_text(c.row(), kDurationMin),
                  .expected = std::string(kEmptyExpected),
                  .message = "booking_type=2 iken prior_notice_duration_min yasaktır.",
                  .remediation = "prior_notice_duration_min yalnızca booking_type=1 (aynı gün) ile "
                                 "kullanılabilir."});
  }
  if (f.service_id && type != kPriorDay) {
    c.out.report(
        {.code = "BKR_014",
         .field = std::string(kServiceId),
         .observed = type_text,
         .expected = std::string("2"),
         .message = fmt::format("booking_type={} iken prior_notice_service_id yasaktır; bu alan "
                                "yalnızca booking_type=2 ile kullanılır.",
                                static_cast<unsigned>(type)),
         .remediation = "prior_notice_service_id alanını kaldırın ya da booking_type değerini 2 "
                        "(önceki gün rezervasyonu) yapın."});
  }
  // Same-day booking needs a minimum duration; its value is checked later by check_duration_min.
  if (type == kSameDay && !f.duration_min) {
    c.out.report(
        {.code = "BKR_007",
         .field = std::string(kDurationMin),
         .expected = std::string("integer > 0"),
         .message = "booking_type=1 iken prior_notice_duration_min zorunludur.",
         .remediation =
             "Aynı gün rezervasyon için minimum önceden bildirim süresini (dakika) girin."});
  }
  if (f.last_day && type != kPriorDay) {
    c.out.report(
        {.code = "BKR_001",
         .field = std::string(kLastDay),
         .observed = type_text,
         .expected = std::string("2"),
         .message = fmt::format("booking_type={} iken prior_notice_last_day yasaktır; bu alan "
                                "yalnızca booking_type=2 ile kullanılır.",
                                static_cast<unsigned>(type)),
         .remediation = "prior_notice_last_day alanını yalnızca booking_type=2 ile kullanın ya da "
                        "booking_type değerini düzeltin."});
  }
  // The start day is forbidden for type 0, and for type 1 when a maximum duration is set. For
  // example, type 1 with start_day 1 and duration_max 60 gets this BKR_001 and also BKR_024 from
  // validate_row.
  if (f.start_day && (type == kRealTime || (type == kSameDay && f.duration_max))) {
    const std::string_view context = type == kRealTime
                                         ? "booking_type=0"
                                         : "booking_type=1 ve prior_notice_duration_max tanımlı";
    c.out.report({.code = "BKR_001",
                  .field = std::string(kStartDay),
                  .observed = type_text,
                  .expected = std::string(kEmptyExpected),
                  .message = fmt::format("{} iken prior_notice_start_day yasaktır.", context),
                  .remediation = "prior_notice_start_day alanını kaldırın ya da booking_type / "
                                 "prior_notice_duration_max değerlerini düzeltin."});
  }
  // Prior-day booking needs both the last day and the last time; each missing one is its own
  // notice.
  if (type == kPriorDay && !f.last_day) {
    c.out.report({.code = "BKR_008",
                  .field = std::string(kLastDay),
                  .expected = std::string("integer ≥ 0"),
                  .message = "booking_type=2 iken prior_notice_last_day zorunludur.",
                  .remediation = "Önceki gün rezervasyonu için son bildirim gününü girin."});
  }
  if (type == kPriorDay && !f.last_time) {
    c.out.report({.code = "BKR_009",
                  .field = std::string(kLastTime),
                  .expected = std::string("HH:MM:SS"),
                  .message = "booking_type=2 iken prior_notice_last_time zorunludur.",
                  .remediation = "Son bildirim günü için saat bilgisini girin (HH:MM:SS)."});
  }
}

// BKR_006: a minimum notice that is not a positive integer.
void check_duration_min(RowContext& c, const Filled& f) {
  // Runs only for a filled cell, and must follow opt_int_checked, which stored the parsed value in
  // the record.
  if (!f.duration_min) return;
  // '0' or '-5' parses but fails the positive test, giving BKR_006 with the number as the observed
  // value.
  if (const auto value = c.record.prior_notice_duration_min) {
    if (*value > 0) return;
    c.out.report(
        {.code = "BKR_006",
         .field = std::string(kDurationMin),
         .observed = fmt::format("{}", *value),
         .expected = std::string("> 0"),
         .message = "prior_notice_duration_min sıfır veya negatif olamaz.",
         .remediation = "Minimum bildirim süresini pozitif bir dakika değeri olarak girin."});
    return;
  }
  // Reached when the cell is filled but did not parse, e.g. 'abc'. opt_int_checked already
  // reported BKR_023, and this adds BKR_006 for the same cell.
  c.out.report({.code = "BKR_006",
                .field = std::string(kDurationMin),
                .observed = common::get_trimmed_text(c.row(), kDurationMin),
                .expected = std::string("integer > 0"),
                .message = "prior_notice_duration_min sayısal bir değer değil.",
                .remediation = "Geçerli bir tam sayı (dakika) girin."});
}

// BKR_003, BKR_013, BKR_010: a day and its time go together.
void check_pairs(RowContext& c, const Filled& f) {
  // Each time needs its day, and a start day needs its start time. A last day without a last time
  // is only required for type 2, through BKR_009.
  if (f.start_time && !f.start_day) {
    c.out.report(
        {.code = "BKR_003",
         .field = std::string(kStartTime),
         .observed = common::get_trimmed_text(c.row(), kStartTime),
         .message = "prior_notice_start_time yalnızca prior_notice_start_day ile birlikte "
                    "kullanılabilir.",
         .remediation = "prior_notice_start_day ekleyin ya da prior_notice_start_time kaldırın."});
  }
  if (f.last_time && !f.last_day) {
    c.out.report(
        {.code = "BKR_013",
         .field = std::string(kLastTime),
         .observed = common::get_trimmed_text(c.row(), kLastTime),
         .message = "prior_notice_last_time yalnızca prior_notice_last_day ile birlikte "
                    "kullanılabilir.",
         .remediation = "prior_notice_last_day ekleyin ya da prior_notice_last_time kaldırın."});
  }
  if (f.start_day && !f.start_time) {
    c.out.report(
        {.code = "BKR_010",
         .field = std::string(kStartTime),
         .expected = std::string("HH:MM:SS"),
         .message = "prior_notice_start_day belirtilmişse prior_notice_start_time zorunludur.",
         .remediation = "Erken rezervasyon penceresi başlangıç saatini girin (HH:MM:SS)."});
  }
}

// BKR_020 to BKR_022: contact columns that do not look like a URL or a phone number.
void check_contacts(RowContext& c) {
  struct UrlColumn {
    std::string_view column;
    std::string_view code;
    std::string_view message;
    std::string_view remediation;
  };
  // Both URL columns share one loop, and the table supplies each column's code and texts.
  static constexpr UrlColumn kUrlColumns[] = {
      {kBookingUrl, "BKR_020", "booking_url geçerli bir URL değil.",
       "booking_url için geçerli bir http/https URL'si kullanın."},
      {kInfoUrl, "BKR_021", "info_url geçerli bir URL değil.",
       "info_url için geçerli bir http/https URL'si kullanın."},
  };
  for (const UrlColumn& u : kUrlColumns) {
    const auto cell = common::get_trimmed_field(c.row(), u.column);
    // Absent, blank and URL-like cells are skipped, so only a present, non-blank, malformed value
    // is reported.
    if (!cell || cell->empty() || common::looks_like_url(*cell)) continue;
    c.report_with_id_text({.code = u.code,
                           .field = std::string(u.column),
                           .observed = std::string(*cell),
                           .message = std::string(u.message),
                           .remediation = u.remediation});
  }
  const auto phone = common::get_trimmed_field(c.row(), kPhoneNumber);
  if (phone && !phone->empty() && !common::looks_like_phone(*phone)) {
    c.report_with_id_text(
        {.code = "BKR_022",
         .field = std::string(kPhoneNumber),
         .observed = std::string(*phone),
         .message = fmt::format("phone_number '{}' geçerli bir telefon numarası formatında değil.",
                                *phone),
         .remediation =
             "Çevrilebilir bir telefon numarası kullanın; numaranın dışında açıklayıcı metin "
             "bulunmasın."});
  }
}

BookingRuleRecord validate_row(common::FileFindings& findings,
                               absl::flat_hash_set<std::string>& seen, RowMap row,
                               std::uint64_t line) {
  BookingRuleRecord record;
  record.row_map = std::move(row);
  record.line = line;
  // booking_rule_id is kept as read. An empty id becomes no entity id for the row's default
  // notices, while report_with_id_text still passes the empty text.
  record.booking_rule_id = common::get_raw_field(record.row_map, kBookingRuleId);
  OptText rule_id = record.booking_rule_id.empty() ? std::nullopt : OptText(record.booking_rule_id);
  // RowFindings refers to record.row_map, so the row must already be moved into the record; map is
  // an alias for that same map.
  RowContext c{record, RowFindings{findings, record.row_map, line, std::move(rule_id)}};
  const RowMap& map = record.row_map;

  check_identifier(c, seen);
  // The type read here gates the matrix below; an absent or invalid type leaves it unset.
  record.booking_type = read_booking_type(c);
  const Filled filled = filled_columns(map);

  // Times are checked before being stored, and an invalid time is still stored as its trimmed
  // text.
  check_time(c, kStartTime);
  check_time(c, kLastTime);
  record.prior_notice_start_time = common::get_trimmed_nonempty(map, kStartTime);
  record.prior_notice_last_time = common::get_trimmed_nonempty(map, kLastTime);
  record.prior_notice_service_id = common::get_trimmed_nonempty(map, kServiceId);

  // Integers are parsed before the cross-column rules, which read these fields. A cell that fails
  // gets BKR_023 and stays unset.
  record.prior_notice_duration_min = opt_int_checked(c, kDurationMin);
  record.prior_notice_duration_max = opt_int_checked(c, kDurationMax);
  record.prior_notice_last_day = opt_int_checked(c, kLastDay);
  record.prior_notice_start_day = opt_int_checked(c, kStartDay);

  // The matrix runs only for a valid type; a blank or invalid type already got BKR_016, and an
  // absent column gets nothing.
  if (record.booking_type) check_booking_type_matrix(c, *record.booking_type, filled);
  check_duration_min(c, filled);
  // Repeats the matrix's type-1 BKR_001 condition under its own code, so such a row carries both
  // notices.
  if (record.booking_type == kSameDay && filled.start_day && filled.duration_max) {
    c.out.report({.code = "BKR_024",
                  .field = std::string(kStartDay),
                  .observed = common::get_trimmed_text(map, kStartDay),
                  .expected = std::string(kEmptyExpected),
                  .message = "booking_type=1 ve prior_notice_duration_max tanımlıyken "
                             "prior_notice_start_day yasaktır.",
                  .remediation =
                      "prior_notice_start_day alanını boşaltın ya da prior_notice_duration_max'i "
                      "kaldırın."});
  }
  check_pairs(c, filled);

  const auto last_day = record.prior_notice_last_day;
  const auto start_day = record.prior_notice_start_day;
  // Runs only when both days parsed; per the message, last_day above start_day makes the booking
  // window invalid. For example, last_day 3 with start_day 1 is reported, while last_day 1 with
  // start_day 3 passes.
  if (last_day && start_day && *last_day > *start_day) {
    c.out.report(
        {.code = "BKR_011",
         .field = std::string(kLastDay),
         .observed = fmt::format("last_day={}, start_day={}", *last_day, *start_day),
         .message = fmt::format("prior_notice_last_day ({}) > prior_notice_start_day ({}): "
                                "rezervasyon penceresi geçersiz.",
                                *last_day, *start_day),
         .remediation =
             "prior_notice_start_day değerini prior_notice_last_day değerinden büyük ya da "
             "eşit yapın."});
  }
  check_contacts(c);
  return record;
}

}  // namespace

TableResult<BookingRuleRecord> validate_booking_rules(const k1_parse::RawFile& file) {
  common::FileFindings findings{file.name, gtfs_core::EntityType::Row};
  // Shared by every row through the lambda, so a repeated booking_rule_id is caught across the
  // whole file in read order.
  absl::flat_hash_set<std::string> seen;  // membership only, never iterated
  TableResult<BookingRuleRecord> result;
  result.records =
      common::collect_rows<BookingRuleRecord>(file, [&](RowMap row, std::uint64_t line) {
        return validate_row(findings, seen, std::move(row), line);
      });
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::booking_rules

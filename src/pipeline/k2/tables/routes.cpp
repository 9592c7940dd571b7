/*
 * Validates routes.txt row by row into RouteRecord values and notices, then runs the file-level
 * name-sharing pass over all records. validate_routes hands each row to validate_row. validate_row
 * moves the row map into the record, reads the columns and runs the checks in a fixed order, so
 * each row's notices appear in that order. All notices go into one FileFindings.
 * parse_continuous_field writes to a notice vector and counter passed in; it reports parse
 * failures and values above 3, and it still returns an out-of-range value.
 */
#include "pipeline/k2/tables/routes.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/cemv_support.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers.hpp"
#include "pipeline/k2/tables/route_name_duplicates.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::routes {
namespace {

using common::Finding;
using common::OptText;
using common::RowFindings;
using common::RowMap;
using gtfs_core::EntityType;
using gtfs_core::Notice;

// Short names above this are too long for any consumer (RTS_010); above the
// Google Transit advice they are reported only when no long name helps (RTS_021).
constexpr std::size_t kMaxShortNameChars = 12;
// RTS_021 applies only to lengths 7 to 12, because RTS_010 is reported instead above 12.
constexpr std::size_t kGoogleShortNameChars = 6;
constexpr std::size_t kMaxLongNameChars = 100;

// Basic types are 0-7, 11 and 12. The range 100-1799 is reported as RTS_030, and anything else,
// such as 8, 50 or 1800, as RTS_004.
constexpr std::uint32_t kLastBasicRouteType = 7;
constexpr std::uint32_t kTrolleybus = 11;
constexpr std::uint32_t kMonorail = 12;
constexpr std::uint32_t kFirstExtendedRouteType = 100;
constexpr std::uint32_t kLastExtendedRouteType = 1799;
constexpr std::string_view kRouteTypeExpected = "0-7,11,12";

constexpr std::size_t kColourDigits = 6;
constexpr std::string_view kColourExpected = "6 haneli hex";
// WCAG contrast ratios run from 1 to 21; a pair below 3 is reported as RTS_008.
constexpr double kMinContrastRatio = 3.0;

// continuous_pickup and continuous_drop_off accept 0 to 3.
constexpr std::uint32_t kMaxContinuous = 3;
constexpr std::string_view kContinuousExpected = "0-3";

bool is_basic_route_type(std::uint32_t type) {
  return type <= kLastBasicRouteType || type == kTrolleybus || type == kMonorail;
}

bool is_extended_route_type(std::uint32_t type) {
  return type >= kFirstExtendedRouteType && type <= kLastExtendedRouteType;
}

// Needs exactly six ASCII hex digits with no leading '#': "FF0000" passes, while "#FF0000" and
// "FFF" fail.
bool is_hex_colour(std::string_view text) {
  if (text.size() != kColourDigits) return false;
  for (const char c : text)
    if (!gtfs_platform::is_ascii_hex_digit(c)) return false;
  return true;
}

// Copies the cell into an owned string; when common::get_lexical_field gives nothing, the result
// is nullopt.
OptText lexical_text(const RowMap& row, std::string_view column) {
  const auto cell = common::get_lexical_field(row, column);
  if (!cell) return std::nullopt;
  return std::string(*cell);
}

void check_route_id(RowFindings& r, const RouteRecord& record) {
  // A route_id of only white space is reported as missing, although validate_row still uses that
  // text as the entity id.
  if (!gtfs_platform::trim_white_space(record.route_id).empty()) return;
  r.report_as(std::nullopt,
              {.code = "RTS_031",
               .field = "route_id",
               .observed = std::string(),
               .message = "route_id zorunludur.",
               .remediation = "routes.txt'teki her satıra benzersiz bir route_id yazın."});
}

void check_names(RowFindings& r, const RouteRecord& record) {
  const auto& short_name = record.route_short_name;
  const auto& long_name = record.route_long_name;
  if (!short_name && !long_name) {
    r.report({.code = "RTS_003",
              .field = "route_short_name|route_long_name",
              .message =
                  "route_short_name ve route_long_name alanlarının her ikisi de boş; en az biri "
                  "zorunludur.",
              .remediation = "route_short_name veya route_long_name alanını doldurun."});
  }
  if (short_name) {
    const std::size_t n = common::char_count(*short_name);
    // Lengths come from common::char_count, and the branches exclude each other: 13 characters
    // gives RTS_010 only, and 8 gives RTS_021 only, and only when no long name exists.
    if (n > kMaxShortNameChars) {
      r.report({.code = "RTS_010",
                .field = "route_short_name",
                .observed = fmt::format("{}", n),
                .expected = "≤12",
                .message = fmt::format(
                    "'{}' hattının route_short_name değeri {} karakter; kısa isimler 12 "
                    "karakteri aşmamalıdır.",
                    record.route_id, n),
                .remediation = "route_short_name'i 12 karakterin altında tutun."});
    } else if (n > kGoogleShortNameChars && !long_name) {
      r.report({.code = "RTS_021",
                .field = "route_short_name",
                .observed = fmt::format("{}", n),
                .expected = "≤6 (Google)",
                .message =
                    fmt::format("'{}' hattının route_short_name değeri {} karakter; Google Transit "
                                "6 karakteri tavsiye ediyor.",
                                record.route_id, n),
                .remediation =
                    "Google Transit uyumluluğu için route_short_name'i 6 karakterin altında tutun "
                    "ya da route_long_name'i doldurun."});
    }
  }
  if (long_name) {
    const std::size_t m = common::char_count(*long_name);
    if (m > kMaxLongNameChars) {
      r.report(
          {.code = "RTS_011",
           .field = "route_long_name",
           .observed = fmt::format("{}", m),
           .expected = "≤100",
           .message = fmt::format("'{}' hattının route_long_name değeri {} karakter; 100 karakteri "
                                  "aşıyor.",
                                  record.route_id, m),
           .remediation = "route_long_name'i 100 karakterin altında tutun."});
    }
  }
}

void check_route_type(RowFindings& r, RouteRecord& record) {
  auto type = common::parse_u32(r.row, "route_type");
  // An unparsable cell is reported with its trimmed text, and the record keeps no route_type.
  if (type.error) {
    r.report({.code = "RTS_004",
              .field = "route_type",
              .observed = common::get_trimmed_text(r.row, "route_type"),
              .message = std::move(*type.error),
              .remediation = "Geçerli bir sayısal route_type girin."});
    return;
  }
  // No error and no value means a blank cell; route_type is required, so this is also RTS_004.
  if (!type.value) {
    r.report({.code = "RTS_004",
              .field = "route_type",
              .observed = std::string(),
              .message = "route_type zorunludur.",
              .remediation = "Geçerli bir route_type girin (0-7, 11, 12)."});
    return;
  }
  const std::uint32_t value = *type.value;
  // The type is stored before it is classified, so extended and out-of-range values still take
  // part in the RTS_019 grouping.
  record.route_type = value;
  if (is_basic_route_type(value)) return;
  // E.g. 700 gives RTS_030 and is kept on the record; 1800 falls through to RTS_004.
  if (is_extended_route_type(value)) {
    r.report({.code = "RTS_030",
              .field = "route_type",
              .observed = fmt::format("{}", value),
              .expected = std::string(kRouteTypeExpected),
              .message =
                  fmt::format("route_type {} çekirdek GTFS enum'unda yok; genişletilmiş (HVT) hat "
                              "tipi.",
                              value),
              .remediation =
                  "Çekirdek GTFS uyumu için en yakın temel route_type değerini (0-7, 11, 12) "
                  "kullanın; genişletilmiş tipi destekleyen tüketicileri hedefliyorsanız bu değer "
                  "bilinçli bir tercih olabilir."});
    return;
  }
  r.report({.code = "RTS_004",
            .field = "route_type",
            .observed = fmt::format("{}", value),
            .expected = std::string(kRouteTypeExpected),
            .message = fmt::format("route_type {} geçerli bir GTFS hat tipi değil.", value),
            .remediation = "Geçerli bir route_type kullanın (0-7, 11, 12)."});
}

void check_url(RowFindings& r, const RouteRecord& record) {
  // An absent URL is skipped; only present text that common::looks_like_url rejects is reported.
  if (!record.route_url || common::looks_like_url(*record.route_url)) return;
  r.report({.code = "RTS_005",
            .field = "route_url",
            .observed = *record.route_url,
            .message = "route_url geçerli bir URL değil.",
            .remediation = "route_url için geçerli bir http/https URL'si kullanın."});
}

// RTS_006 / RTS_007; true when the colour is present and valid.
bool check_colour(RowFindings& r, const OptText& colour, std::string_view code,
                  std::string_view column, std::string_view remediation) {
  // An absent colour gets no notice but returns false, so no contrast check follows.
  if (!colour) return false;
  if (is_hex_colour(*colour)) return true;
  r.report({.code = code,
            .field = std::string(column),
            .observed = *colour,
            .expected = std::string(kColourExpected),
            .message = fmt::format("{} 6 karakterli hex renk kodu olmalıdır.", column),
            .remediation = remediation});
  return false;
}

void check_colours(RowFindings& r, const RouteRecord& record) {
  // Both colours are checked as separate statements before the early return, so each invalid one
  // gets its own notice.
  const bool colour_ok = check_colour(r, record.route_color, "RTS_006", "route_color",
                                      "Geçerli bir 6 haneli hex renk kullanın (örn. FF0000).");
  const bool text_ok = check_colour(r, record.route_text_color, "RTS_007", "route_text_color",
                                    "Geçerli bir 6 haneli hex renk kullanın (örn. FFFFFF).");
  if (!colour_ok || !text_ok) return;
  // E.g. FFFFFF on FFFF00 gives a ratio of about 1.07, which leads to RTS_008.
  const auto ratio = common::wcag_contrast_ratio(*record.route_color, *record.route_text_color);
  // A ratio that common::wcag_contrast_ratio cannot compute is skipped without a notice.
  if (!ratio || *ratio >= kMinContrastRatio) return;
  r.report(
      {.code = "RTS_008",
       .field = "route_text_color",
       .observed = fmt::format("{:.2f}", *ratio),
       .expected = ">= 3.0",
       .message = fmt::format("route_text_color ile route_color arasındaki kontrast oranı düşük "
                              "({:.2f}).",
                              *ratio),
       .remediation = "En az 3:1 WCAG kontrast oranına sahip renkler kullanın."});
}

void check_sort_order(RowFindings& r, RouteRecord& record) {
  auto order = common::parse_u32(r.row, "route_sort_order");
  // The value is stored as parse_u32 returned it, before the error check; only a parse error is
  // reported.
  record.route_sort_order = order.value;
  if (!order.error) return;
  r.report({.code = "RTS_029",
            .field = "route_sort_order",
            .observed = common::get_trimmed_text(r.row, "route_sort_order"),
            .expected = "negatif olmayan tam sayı",
            .message = std::move(*order.error),
            .remediation = "route_sort_order değerini negatif olmayan bir tam sayı olarak girin."});
}

// RTS_023: a description that only repeats a name, letter case ignored.
void check_description(RowFindings& r, const RouteRecord& record) {
  if (!record.route_desc) return;
  // Full lower-casing on both sides lets a description "MERKEZ" match the name "Merkez"; no
  // trimming happens here beyond how the fields were read.
  const std::string desc = gtfs_platform::to_lower_full(*record.route_desc);
  const auto same_as = [&](const OptText& name) {
    return name && gtfs_platform::to_lower_full(*name) == desc;
  };
  const bool short_match = same_as(record.route_short_name);
  const bool long_match = same_as(record.route_long_name);
  if (!short_match && !long_match) return;
  // When both names match, the label names both fields, long name first; matched_field carries the
  // same label.
  const std::string_view label = short_match && long_match ? "route_long_name, route_short_name"
                                 : short_match             ? "route_short_name"
                                                           : "route_long_name";
  Notice& notice = r.report(
      {.code = "RTS_023",
       .field = "route_desc",
       .observed = *record.route_desc,
       .message = fmt::format("'{}' hattının route_desc değeri {} ile aynı: '{}'.", record.route_id,
                              label, *record.route_desc),
       .remediation =
           "route_desc, hat adlarından farklı ve daha açıklayıcı bir açıklama içermelidir."});
  notice.details = gtfs_core::notice::Details{{"matched_field", std::string(label)}};
}

RouteRecord validate_row(common::FileFindings& out, RowMap row_map, std::uint64_t line) {
  RouteRecord record;
  // The row map is moved into the record first, and `row` refers to the record's copy, so every
  // later read uses storage that the record owns.
  record.row_map = std::move(row_map);
  record.line = line;
  const RowMap& row = record.row_map;

  record.route_id = std::string(common::get_raw_field(row, "route_id"));
  OptText route_id;
  // An empty route_id leaves the entity id unset for every notice of this row.
  if (!record.route_id.empty()) route_id = record.route_id;
  RowFindings r{out, row, line, route_id};

  check_route_id(r, record);
  record.agency_id = lexical_text(row, "agency_id");
  // The names must be stored before check_names runs, and route_desc before check_description,
  // because those checks read the record, not the row.
  record.route_short_name = common::get_trimmed_nonempty(row, "route_short_name");
  record.route_long_name = common::get_trimmed_nonempty(row, "route_long_name");
  check_names(r, record);
  check_route_type(r, record);
  record.route_url = lexical_text(row, "route_url");
  check_url(r, record);
  record.route_color = lexical_text(row, "route_color");
  record.route_text_color = lexical_text(row, "route_text_color");
  check_colours(r, record);
  // The continuous fields write straight to the file's notice list and counter, with the row's
  // route id; RTS_013 is for pickup and RTS_018 for drop-off.
  record.continuous_pickup = parse_continuous_field(row, out.notices, out.counter, "RTS_013",
                                                    "continuous_pickup", route_id, line, out.file);
  record.continuous_drop_off = parse_continuous_field(
      row, out.notices, out.counter, "RTS_018", "continuous_drop_off", route_id, line, out.file);
  check_sort_order(r, record);
  record.route_desc = common::get_trimmed_nonempty(row, "route_desc");
  check_description(r, record);
  record.network_id = lexical_text(row, "network_id");
  record.jp_office_id = lexical_text(row, "jp_office_id");
  // RTS_024 is the code that common::read_cemv_support uses for this row's cemv_support findings.
  record.cemv_support = common::read_cemv_support(r, "RTS_024");
  return record;
}

}  // namespace

std::optional<std::uint32_t> parse_continuous_field(const RowMap& row, std::vector<Notice>& notices,
                                                    std::uint32_t& counter, std::string_view code,
                                                    std::string_view column,
                                                    const OptText& route_id, std::uint64_t line,
                                                    std::string_view file) {
  auto parsed = common::parse_u32(row, column);
  // A blank cell gives nullopt and no notice.
  if (parsed.is_none()) return std::nullopt;
  const common::Place place{.entity_type = EntityType::Route,
                            .entity_id = route_id,
                            .file = file,
                            .line = line,
                            .row = &row};
  if (parsed.error) {
    notices.push_back(common::make_k2_notice_at(
        counter, place,
        {.code = code,
         .field = std::string(column),
         .observed = common::get_trimmed_text(row, column),
         .expected = std::string(kContinuousExpected),
         .message = std::move(*parsed.error),
         .remediation = "Alanı 0, 1, 2 veya 3 değerlerinden biri olarak girin."}));
    return std::nullopt;
  }
  const std::uint32_t value = *parsed.value;
  // E.g. 5 gets a notice but is still returned and stored on the record; 2 passes with no notice.
  if (value > kMaxContinuous) {
    notices.push_back(common::make_k2_notice_at(
        counter, place,
        {.code = code,
         .field = std::string(column),
         .observed = fmt::format("{}", value),
         .expected = std::string(kContinuousExpected),
         .message = fmt::format("{} alanı 0, 1, 2 veya 3 olmalıdır.", column),
         .remediation = "Alanı geçerli bir GTFS sürekli servis değerine ayarlayın (0-3)."}));
  }
  return value;
}

TableResult<RouteRecord> validate_routes(const k1_parse::RawFile& file) {
  common::FileFindings out{file.name, EntityType::Route};
  // collect_rows_in_blocks calls validate_row for each row and gathers the records; each row's
  // notices go into `out` as it is validated.
  auto records = common::collect_rows_in_blocks<RouteRecord>(file, out, validate_row);
  // Name sharing needs every record, so it runs after all rows, and its notices follow all row
  // notices.
  append_route_name_duplicates(records, out);
  return {std::move(records), std::move(out.notices)};
}

}  // namespace gtfs_pipeline::k2::routes

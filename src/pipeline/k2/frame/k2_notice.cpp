/*
 * Builds the notices of stage K2. make_k2_notice looks up the finding's rule, derives a scope key
 * from the rule's attribution columns in the row (or falls back to the entity id), and marks a
 * type failure as whitespace-derived when the same cell, once trimmed, would pass its column's
 * type check. make_k2_notice_at first copies a Place into the finding and then delegates.
 * require_nonempty, arc033_summary and arc013_unclosed_stream are ready-made findings that go
 * through the same path, so every notice gets a number from the caller's counter.
 */
#include "pipeline/k2/frame/k2_notice.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

#include <fmt/format.h>

#include "core/internal_error.hpp"
#include "pipeline/common/notice_factory.hpp"
#include "pipeline/k1_parse/csv/csv_tokenizer.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "platform/coordinates.hpp"
#include "platform/unicode.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

using gtfs_core::EntityType;

// Both attribution_field and the fields of a finding may name several columns, joined with this
// character.
constexpr char kListSeparator = '|';

// Message phrases of type failures (parser errors and wrong-type values); only
// such findings can be whitespace-derived.
constexpr std::array<std::string_view, 3> kTypeFailurePhrases = {
    "bekleniyor, alınan:", "sayı olarak okunamıyor", "geçersiz."};

// The expected value that require_nonempty records for a blank required column.
constexpr std::string_view kRequiredExpected = "(dolu)";

using gtfs_platform::kMaxAbsLatitude;
using gtfs_platform::kMaxAbsLongitude;
// Under this rule, passes_column_check applies the route_type test to any column that has no type
// of its own.
constexpr std::string_view kRouteTypeRule = "RTS_004";

// Calls f on every piece of text split on "|" until f returns true.
template <class F>
bool any_piece(std::string_view list, F&& f) {
  // An empty list still calls f once, with the empty piece. With "a|b", f sees "a" and then "b";
  // substr with npos takes the rest of the list.
  for (;;) {
    const auto cut = list.find(kListSeparator);
    if (f(list.substr(0, cut))) return true;
    if (cut == std::string_view::npos) return false;
    list.remove_prefix(cut + 1);
  }
}

// With no attribution field there is no scope key, even when an entity id exists. Without a row,
// the entity id is used as is. Otherwise every named column must be present and non-blank, or the
// whole key falls back to entity_id. For example, columns "route_id|stop_id" with values "R1" and
// "S2" give "R1|S2".
std::optional<std::string> scope_key_of(const gtfs_rules::registry::RuleMeta& rule,
                                        const RowMap* row, const OptText& entity_id) {
  if (!rule.attribution_field) return std::nullopt;
  if (row == nullptr) return entity_id;
  std::string key;
  bool first = true;
  const bool missing = any_piece(*rule.attribution_field, [&](std::string_view column) {
    const auto value = get_trimmed_field(*row, column);
    if (!value || value->empty()) return true;
    if (!first) key.push_back(kListSeparator);
    key.append(*value);
    first = false;
    return false;
  });
  if (missing) return entity_id;
  return key;
}

// A plain substring search: a message counts as a type failure if it contains any of the phrases.
bool mentions_type_failure(std::string_view message) {
  for (const auto phrase : kTypeFailurePhrases)
    if (message.find(phrase) != std::string_view::npos) return true;
  return false;
}

bool is_one_of(std::string_view column, std::initializer_list<std::string_view> names) {
  for (const auto name : names)
    if (column == name) return true;
  return false;
}

bool unsigned_in(std::string_view text, std::uint32_t lo, std::uint32_t hi) {
  const auto v = parse_unsigned_integer(text);
  return v && *v >= lo && *v <= hi;
}

// Accepts 0 through 7, 11 and 12. For example, "3" passes and "8" fails; text that does not parse
// as an unsigned integer fails.
bool is_route_type(std::string_view text) {
  constexpr std::uint32_t kLastBasicType = 7;
  constexpr std::uint32_t kTrolleybus = 11;
  constexpr std::uint32_t kMonorail = 12;
  const auto v = parse_unsigned_integer(text);
  return v && (*v <= kLastBasicType || *v == kTrolleybus || *v == kMonorail);
}

// NaN and infinities are rejected before accept is asked.
bool finite_where(std::string_view text, bool (*accept)(double)) {
  const auto v = parse_decimal_number(text);
  return v && std::isfinite(*v) && accept(*v);
}

// The type check of a column on its trimmed value; columns without a type
// pass, except under the route_type rule.
bool passes_column_check(std::string_view code, std::string_view column, std::string_view value) {
  // The suffix tests come first, so a column such as "stop_lat" gets the latitude range before any
  // name-specific test.
  if (column.ends_with("_lat"))
    return finite_where(value, [](double v) { return std::fabs(v) <= kMaxAbsLatitude; });
  if (column.ends_with("_lon"))
    return finite_where(value, [](double v) { return std::fabs(v) <= kMaxAbsLongitude; });
  if (is_one_of(column, {"date", "start_date", "end_date", "feed_start_date", "feed_end_date"}))
    return parse_service_date_cell(column, value).value.has_value();
  if (is_one_of(column, {"price", "amount", "length", "max_slope", "level_index"}))
    return finite_where(value, [](double v) { return v >= 0.0; });
  if (column == "min_width") return finite_where(value, [](double v) { return v > 0.0; });
  if (is_one_of(column, {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
                         "sunday", "is_bidirectional", "payment_method"}))
    return unsigned_in(value, 0, 1);
  if (is_one_of(column, {"transfers", "stop_access", "cars_allowed", "bikes_allowed",
                         "wheelchair_boarding", "wheelchair_accessible"}))
    return unsigned_in(value, 0, 2);
  if (column == "location_type") return unsigned_in(value, 0, 4);
  if (column == "transfer_type") return unsigned_in(value, 0, 5);
  if (column == "pathway_mode") return unsigned_in(value, 1, 7);
  if (column == "route_type") return is_route_type(value);
  // Any positive value that fits in 32 bits; 0 fails.
  if (column == "traversal_time")
    return unsigned_in(value, 1, std::numeric_limits<std::uint32_t>::max());
  // A signed value is accepted so that negative counts pass; only 0 fails.
  if (column == "stair_count") {
    const auto v = parse_signed_integer(value);
    return v && *v != 0;
  }
  // A column with no type always passes, except under RTS_004, where the value must also be a
  // valid route type.
  return code != kRouteTypeRule || is_route_type(value);
}

}  // namespace

gtfs_core::Notice make_k2_notice(std::uint32_t& counter, Finding f, const RowMap* row) {
  const auto* rule = gtfs_rules::registry::get_rule(f.code);
  // The throw happens before make_notice is called, so the counter is not advanced for an unknown
  // code.
  if (rule == nullptr)
    throw gtfs_core::InternalError(fmt::format("{}: bilinmeyen rule_id {}", kK2Stage.name, f.code));
  f.scope_key = scope_key_of(*rule, row, f.entity_id);
  // Computed before f is moved into make_notice, because it reads f.field, f.message and
  // f.observed. All four conditions must hold, and without a row it is always false.
  const bool whitespace_derived =
      row != nullptr && f.field && mentions_type_failure(f.message) &&
      whitespace_only_parser_failure(f.code, *row, *f.field, f.observed);
  auto notice = notice_factory::make_notice(kK2Stage, counter, std::move(f));
  if (whitespace_derived) notice.whitespace_derived = true;
  return notice;
}

gtfs_core::Notice make_k2_notice_at(std::uint32_t& counter, Place place, Finding f) {
  // The Place values replace those of the finding. The file view is copied into an owned string
  // because Place only borrows it.
  f.entity_type = place.entity_type;
  f.entity_id = std::move(place.entity_id);
  f.file = std::string(place.file);
  f.line = place.line;
  return make_k2_notice(counter, std::move(f), place.row);
}

bool whitespace_only_parser_failure(std::string_view code, const RowMap& row,
                                    std::string_view fields,
                                    const std::optional<std::string>& observed_value) {
  // Returns false for an empty row or a finding with no observed value.
  if (row.empty() || !observed_value) return false;
  return any_piece(fields, [&](std::string_view column) {
    const auto it = row.find(column);
    // A named column missing from the row is skipped, and the next piece is tried.
    if (it == row.end()) return false;
    const std::string_view raw = it->second;
    const std::string_view trimmed = gtfs_platform::trim_white_space(raw);
    // The cell must have white space to trim and must not be blank once trimmed; a cell that
    // trimming leaves unchanged cannot be whitespace-derived.
    if (trimmed.empty() || trimmed.size() == raw.size()) return false;
    // The observed value must be this cell, as written or trimmed, so that another column's value
    // does not decide.
    if (*observed_value != raw && *observed_value != trimmed) return false;
    // For example, transfers=" 1" is trimmed to "1", which is within 0..2, so the check returns
    // true.
    return passes_column_check(code, column, trimmed);
  });
}

void require_nonempty(const RowMap& row, Finding f, std::vector<gtfs_core::Notice>& notices,
                      std::uint32_t& counter) {
  // A finding without a field adds nothing.
  if (!f.field) return;
  const auto value = get_trimmed_field(row, *f.field);
  if (!value || !value->empty()) return;
  f.observed = std::string();
  f.expected = std::string(kRequiredExpected);
  notices.push_back(make_k2_notice(counter, std::move(f), &row));
}

std::optional<gtfs_core::Notice> arc033_summary(const k1_parse::Rfc4180Acc& acc,
                                                std::string_view file, std::uint32_t& counter) {
  // Only when at least one record violated RFC 4180 is a notice produced. Its line is the first
  // such record.
  if (acc.count == 0) return std::nullopt;
  return make_k2_notice_at(counter,
                           {.entity_type = EntityType::File,
                            .entity_id = std::string(file),
                            .file = file,
                            .line = acc.first_line},
                           {.code = "ARC_033",
                            .observed = k1_parse::arc033_observed_value(acc),
                            .message = k1_parse::arc033_message(file, acc),
                            .remediation = k1_parse::kArc033Remediation});
}

// No line is set, since the stream ended inside a quoted field rather than at a complete record.
gtfs_core::Notice arc013_unclosed_stream(std::string_view file, std::uint32_t& counter) {
  const std::string_view detail = k1_parse::kUnclosedQuoteError;
  return make_k2_notice_at(
      counter, {.entity_type = EntityType::File, .entity_id = std::string(file), .file = file},
      {.code = "ARC_013",
       .observed = std::string(detail),
       .message =
           fmt::format("'{}' CSV tokenization hatası: {} — kaydın kalanı okunamadı.", file, detail),
       .remediation = k1_parse::kArc013Remediation});
}

}  // namespace gtfs_pipeline::k2::common

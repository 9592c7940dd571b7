// Settings merge: every step returns the first fault's text, which ends the
// merge, so the caller always sees exactly one message.
#include "config/merge_delta.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "config/settings_dates.hpp"
#include "config/settings_fields.hpp"
#include "config/settings_limits.hpp"
#include "config/validate_ranges.hpp"
#include "config/value_decoders.hpp"
#include "platform/json_reader.hpp"
#include "platform/unicode.hpp"

namespace gtfs_config {
namespace {

using gtfs_platform::JsonObject;
using gtfs_platform::JsonValue;
using Fault = std::optional<std::string>;

// Compact JSON text of a rejected value, quoted in the error messages so the caller sees what was
// sent.
std::string echo(const JsonValue& value) { return gtfs_platform::compact_json_text(value); }

// Collects every key that is_settings_key rejects, in the order members_by_name yields them, so
// one message names all unknown keys rather than only the first.
Fault unknown_keys(const JsonObject& object) {
  std::vector<std::string_view> unknown;
  for (const gtfs_platform::JsonMember* m : gtfs_platform::members_by_name(object))
    if (!is_settings_key(m->key)) unknown.push_back(m->key);
  if (unknown.empty()) return std::nullopt;
  return fmt::format("Bilinmeyen config anahtarları: {}", fmt::join(unknown, ", "));
}

// Only a JSON boolean is accepted; any other type is an error that quotes the value.
Fault apply_stop_name_best_practices(const JsonValue& v, ValidatorConfig& config) {
  const bool* b = v.as_bool();
  if (b == nullptr)
    return fmt::format("'{}' için bool bekleniyor, alınan: {}", kStopNameBestPracticesKey, echo(v));
  config.stop_name_best_practices = *b;
  return std::nullopt;
}

// null, or a string that is empty after trimming white space, clears the URL; any other string is
// stored trimmed, so "  x  " becomes "x", keeping the record's rule that a present URL is
// non-empty without outer white space.
Fault apply_source_url(const JsonValue& v, ValidatorConfig& config) {
  if (v.is_null()) {
    config.source_url.reset();
  } else if (const std::string* s = v.as_string()) {
    const std::string_view trimmed = gtfs_platform::trim_white_space(*s);
    if (trimmed.empty())
      config.source_url.reset();
    else
      config.source_url = std::string(trimmed);
  } else {
    return fmt::format("'{}' için string veya null bekleniyor, alınan: {}", kSourceUrlKey, echo(v));
  }
  return std::nullopt;
}

// Decoding is left to decode_gtfs_jp_profile, and its fault description is embedded after this
// key's prefix.
Fault apply_gtfs_jp_profile(const JsonValue& v, ValidatorConfig& config) {
  const auto r = decode_gtfs_jp_profile(v);
  if (const auto* e = std::get_if<DecodeFault>(&r))
    return fmt::format("'{}' parse hatası (auto, v3 veya v4 bekleniyor): {}", kGtfsJpProfileKey,
                       e->description);
  config.gtfs_jp_profile = std::get<GtfsJpProfile>(r);
  return std::nullopt;
}

// Stores the number through the field's member pointer without a range check; bounds are checked
// later, on the whole record, by validate_ranges.
Fault apply_numeric(const NumericField& field, const JsonValue& v, ValidatorConfig& config) {
  if (field.kind == NumericKind::F64) {
    double d = 0;
    if (!gtfs_platform::json_number_as_f64(v, d))
      return fmt::format("'{}' için f64 bekleniyor, alınan: {}", field.key, echo(v));
    config.*field.f64 = d;
    return std::nullopt;
  }
  // A value that as_u64 cannot yield gets the type message; one it yields above 4294967295, such
  // as 4294967296, gets the overflow message instead of being truncated by the cast.
  const std::uint64_t* u = v.as_u64();
  if (u == nullptr) return fmt::format("'{}' için u32 bekleniyor, alınan: {}", field.key, echo(v));
  if (*u > std::numeric_limits<std::uint32_t>::max())
    return fmt::format("'{}' değeri u32 sınırını aşıyor: {}", field.key, *u);
  config.*field.u32 = static_cast<std::uint32_t>(*u);
  return std::nullopt;
}

// Route ids are stored as decoded: not trimmed, sorted or deduplicated, unlike the disabled-rule
// lists.
Fault apply_rural_route_ids(const JsonValue& v, ValidatorConfig& config) {
  auto r = decode_string_list(v);
  if (const auto* e = std::get_if<DecodeFault>(&r))
    return fmt::format("'{}' parse hatası: {}", kRuralRouteIdsKey, e->description);
  config.rural_route_ids = std::move(std::get<0>(r));
  return std::nullopt;
}

// Checks run in a fixed order, so a rule with both an empty route_id and bad dates reports only
// the route_id; the index i names the rule in the message.
Fault check_override_rule(std::size_t i, const CalendarOverrideRule& rule) {
  if (rule.route_id.empty())
    return fmt::format("calendar_override_rules[{}]: route_id boş olamaz", i);
  if (rule.base_service_ids.empty())
    return fmt::format("calendar_override_rules[{}]: base_service_ids boş olamaz", i);
  if (rule.override_service_ids.empty())
    return fmt::format("calendar_override_rules[{}]: override_service_ids boş olamaz", i);
  static constexpr std::string_view kBadDate =
      "calendar_override_rules[{}]: {} '{}' geçerli takvim tarihi değil (YYYYMMDD, 2000-2099)";
  if (!valid_yyyymmdd(rule.start_date))
    return fmt::format(kBadDate, i, "start_date", rule.start_date);
  if (!valid_yyyymmdd(rule.end_date)) return fmt::format(kBadDate, i, "end_date", rule.end_date);
  // YYYYMMDD numbers compare like dates, so a start of 20240301 against an end of 20240201 fails
  // here; equal dates pass as a one-day range.
  if (rule.start_date > rule.end_date)
    return fmt::format("calendar_override_rules[{}]: start_date ({}) > end_date ({})", i,
                       rule.start_date, rule.end_date);
  return std::nullopt;
}

// The rules are stored before they are checked; on a fault merge_delta drops the whole working
// copy, so an invalid rule never reaches the caller.
Fault apply_calendar_override_rules(const JsonValue& v, ValidatorConfig& config) {
  auto r = decode_calendar_override_rules(v);
  if (const auto* e = std::get_if<DecodeFault>(&r))
    return fmt::format("'{}' parse hatası: {}", kCalendarOverrideRulesKey, e->description);
  config.calendar_override_rules = std::move(std::get<0>(r));
  // The first failing rule ends the loop, so later rules go unchecked.
  for (std::size_t i = 0; i < config.calendar_override_rules.size(); ++i)
    if (auto fault = check_override_rule(i, config.calendar_override_rules[i])) return fault;
  return std::nullopt;
}

// Items trimmed of white space, none empty, then sorted by bytes without duplicates.
Fault apply_rule_list(std::string_view key, const JsonValue& v, std::vector<std::string>& out) {
  auto r = decode_string_list(v);
  if (const auto* e = std::get_if<DecodeFault>(&r))
    return fmt::format("'{}' parse hatası: {}", key, e->description);
  std::vector<std::string> items = std::move(std::get<0>(r));
  // An item that is blank after trimming fails with its original index: ["a", "  "] reports
  // key[1].
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view trimmed = gtfs_platform::trim_white_space(items[i]);
    if (trimmed.empty()) return fmt::format("{}[{}] boş olamaz", key, i);
    items[i] = std::string(trimmed);
  }
  // Sorting after trimming lets items that differ only in outer white space collapse: [" b", "a",
  // "b "] becomes ["a", "b"].
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  // The list replaces the old one wholesale; nothing is merged with the base record's list.
  out = std::move(items);
  return std::nullopt;
}

// Applies the present members in their fixed order.
Fault apply_members(const JsonObject& object, ValidatorConfig& config) {
  // Absent keys leave the base value untouched; a key present with any value, null included, is
  // passed to its apply function to accept or reject.
  const auto member = [&](std::string_view key) { return gtfs_platform::find_member(object, key); };
  if (const JsonValue* v = member(kStopNameBestPracticesKey))
    if (auto f = apply_stop_name_best_practices(*v, config)) return f;
  if (const JsonValue* v = member(kSourceUrlKey))
    if (auto f = apply_source_url(*v, config)) return f;
  if (const JsonValue* v = member(kGtfsJpProfileKey))
    if (auto f = apply_gtfs_jp_profile(*v, config)) return f;
  for (const NumericField& field : numeric_fields()) {
    // Fixed limits are skipped; unknown_keys has already rejected their keys, so no member could
    // match them anyway.
    if (!field.settable) continue;
    if (const JsonValue* v = member(field.key))
      if (auto f = apply_numeric(field, *v, config)) return f;
  }
  if (const JsonValue* v = member(kRuralRouteIdsKey))
    if (auto f = apply_rural_route_ids(*v, config)) return f;
  if (const JsonValue* v = member(kCalendarOverrideRulesKey))
    if (auto f = apply_calendar_override_rules(*v, config)) return f;
  // Each step returns at its first fault, so with two bad members only the earlier one in this
  // order is reported, whatever their order in the JSON.
  if (const JsonValue* v = member(kDisabledRuleIdsKey))
    if (auto f = apply_rule_list(kDisabledRuleIdsKey, *v, config.disabled_rule_ids)) return f;
  if (const JsonValue* v = member(kDisabledRuleIdsGtfsJpKey))
    if (auto f = apply_rule_list(kDisabledRuleIdsGtfsJpKey, *v, config.disabled_rule_ids_gtfs_jp))
      return f;
  return std::nullopt;
}

}  // namespace

// Order matters: unknown keys are rejected before any copy is made, members are applied to a copy
// of base, and the size limits run before validate_ranges, so an oversized list is reported ahead
// of an out-of-range number.
MergeResult merge_delta(const ValidatorConfig& base, std::string_view config_json) {
  auto parsed = gtfs_platform::parse_json_object(config_json);
  if (const auto* e = std::get_if<gtfs_platform::JsonError>(&parsed))
    return "JSON parse hatası: " + gtfs_platform::json_error_text(*e);
  // Relies on parse_json_object returning an object value on success, since as_object() is
  // dereferenced without a check.
  const JsonObject& object = *std::get<JsonValue>(parsed).as_object();

  if (auto f = unknown_keys(object)) return std::move(*f);
  ValidatorConfig config = base;
  if (auto f = apply_members(object, config)) return std::move(*f);
  // Limits apply to the merged record, so lists kept from base count as well as lists supplied in
  // the JSON.
  if (auto f = check_settings_limits(config)) return std::move(*f);
  if (auto f = validate_ranges(config)) return std::move(*f);
  return config;
}

}  // namespace gtfs_config

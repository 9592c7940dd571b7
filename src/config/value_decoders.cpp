/*
 * Converts JSON values into string lists, calendar override rules and the GTFS-JP profile,
 * returning either the value or a DecodeFault whose text follows the patterns built by
 * invalid_type and invalid_value. decode_calendar_override_rules decodes each array item through
 * decode_rule. decode_rule accepts an object keyed by field name or a positional array, and both
 * shapes pass each member to decode_rule_field by field number. The first fault at any depth ends
 * decoding and is returned unchanged.
 */
#include "config/value_decoders.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace gtfs_config {
namespace {

using gtfs_platform::JsonMember;
using gtfs_platform::JsonValue;

// Type names quoted in rule faults; the tuple name appears only in the short-array length message.
constexpr std::string_view kRuleName = "struct CalendarOverrideRule";
constexpr std::string_view kRuleTupleName = "struct CalendarOverrideRule with 5 elements";
constexpr std::size_t kRuleFieldCount = 5;
// Field names indexed by field number, the same numbering that decode_rule_field switches on and
// that the array shape uses for positions.
constexpr std::array<std::string_view, kRuleFieldCount> kRuleFields = {
    "route_id", "base_service_ids", "override_service_ids", "start_date", "end_date"};
// Order matches GtfsJpProfile's values 0, 1 and 2, so a matching index converts straight to the
// enumeration.
constexpr std::array<std::string_view, 3> kProfileNames = {"auto", "v3", "v4"};

// Describes the found value with json_unexpected_text and names the expected type.
DecodeFault invalid_type(const JsonValue& found, std::string_view what) {
  return DecodeFault{fmt::format("invalid type: {}, expected {}",
                                 gtfs_platform::json_unexpected_text(found), what)};
}

DecodeFault invalid_value(std::string_view found, std::string_view what) {
  return DecodeFault{fmt::format("invalid value: {}, expected {}", found, what)};
}

Decoded<std::string> decode_string(const JsonValue& value) {
  if (const auto* s = value.as_string()) return *s;
  return invalid_type(value, "a string");
}

// A value that as_i64 yields but as_u64 does not is reported as an integer with the wrong value,
// not as the wrong type.
Decoded<std::uint32_t> decode_u32(const JsonValue& value) {
  static constexpr std::string_view kWhat = "u32";
  if (const auto* u = value.as_u64()) {
    if (*u <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(*u);
    return invalid_value(fmt::format("integer `{}`", *u), kWhat);
  }
  if (const auto* i = value.as_i64()) return invalid_value(fmt::format("integer `{}`", *i), kWhat);
  return invalid_type(value, kWhat);
}

// Stores the decoded field number `field` of a rule; the fault's description otherwise.
std::optional<DecodeFault> decode_rule_field(std::size_t field, const JsonValue& value,
                                             CalendarOverrideRule& rule) {
  // Field numbers are 0 route_id, 1 and 2 the service lists, 3 start_date and 4 end_date; every
  // number above 2 is treated as a date.
  switch (field) {
    case 0: {
      auto r = decode_string(value);
      if (auto* e = std::get_if<1>(&r)) return std::move(*e);
      rule.route_id = std::move(std::get<0>(r));
      return std::nullopt;
    }
    case 1:
    case 2: {
      auto r = decode_string_list(value);
      if (auto* e = std::get_if<1>(&r)) return std::move(*e);
      (field == 1 ? rule.base_service_ids : rule.override_service_ids) = std::move(std::get<0>(r));
      return std::nullopt;
    }
    default: {
      const auto r = decode_u32(value);
      if (const auto* e = std::get_if<1>(&r)) return *e;
      (field == 3 ? rule.start_date : rule.end_date) = std::get<0>(r);
      return std::nullopt;
    }
  }
}

Decoded<CalendarOverrideRule> decode_rule(const JsonValue& value) {
  CalendarOverrideRule rule;
  if (const auto* object = value.as_object()) {
    // Members in name order; unknown names are ignored, missing ones reported
    // in field order.
    std::array<bool, kRuleFieldCount> seen{};
    // Each member is compared against all five names; a name that matches none is skipped without
    // error.
    for (const JsonMember* m : gtfs_platform::members_by_name(*object)) {
      for (std::size_t f = 0; f < kRuleFieldCount; ++f) {
        if (m->key != kRuleFields[f]) continue;
        if (auto e = decode_rule_field(f, m->value, rule)) return std::move(*e);
        seen[f] = true;
      }
    }
    // Missing names are reported in field order, so an object lacking both route_id and end_date
    // reports route_id.
    for (std::size_t f = 0; f < kRuleFieldCount; ++f)
      if (!seen[f]) return DecodeFault{fmt::format("missing field `{}`", kRuleFields[f])};
    return rule;
  }
  if (const auto* items = value.as_array()) {
    for (std::size_t f = 0; f < kRuleFieldCount; ++f) {
      // A short array fails at the first missing position, reporting the count it had: three items
      // give "invalid length 3, expected ...".
      if (f >= items->size())
        return DecodeFault{fmt::format("invalid length {}, expected {}", f, kRuleTupleName)};
      if (auto e = decode_rule_field(f, (*items)[f], rule)) return std::move(*e);
    }
    // The five leading items are decoded first, so a faulty item is reported ahead of the too-long
    // message; a valid six-item array then fails with length 6.
    if (items->size() > kRuleFieldCount)
      return DecodeFault{
          fmt::format("invalid length {}, expected fewer elements in array", items->size())};
    return rule;
  }
  return invalid_type(value, kRuleName);
}

}  // namespace

// Items are copied untrimmed, and the first non-string item fails the whole list.
Decoded<std::vector<std::string>> decode_string_list(const JsonValue& value) {
  const auto* items = value.as_array();
  if (items == nullptr) return invalid_type(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const JsonValue& item : *items) {
    const auto* s = item.as_string();
    if (s == nullptr) return invalid_type(item, "a string");
    out.push_back(*s);
  }
  return out;
}

// The first bad rule ends decoding and discards the rules already read.
Decoded<std::vector<CalendarOverrideRule>> decode_calendar_override_rules(const JsonValue& value) {
  const auto* items = value.as_array();
  if (items == nullptr) return invalid_type(value, "a sequence");
  std::vector<CalendarOverrideRule> out;
  out.reserve(items->size());
  for (const JsonValue& item : *items) {
    auto r = decode_rule(item);
    if (auto* e = std::get_if<1>(&r)) return std::move(*e);
    out.push_back(std::move(std::get<0>(r)));
  }
  return out;
}

// Both shapes reduce to a name plus an optional payload: a string has none, and a single-member
// object supplies its member's value.
Decoded<GtfsJpProfile> decode_gtfs_jp_profile(const JsonValue& value) {
  std::string_view name;
  const JsonValue* payload = nullptr;
  if (const auto* s = value.as_string()) {
    name = *s;
  } else if (const auto* object = value.as_object()) {
    const auto members = gtfs_platform::members_by_name(*object);
    // An empty object, or one with two or more members, fails here.
    if (members.size() != 1) return invalid_value("map", "map with a single key");
    name = members[0]->key;
    payload = &members[0]->value;
  } else {
    return invalid_type(value, "string or map");
  }
  for (std::size_t k = 0; k < kProfileNames.size(); ++k) {
    if (name != kProfileNames[k]) continue;
    // The payload must be absent or null: {"v3": null} gives V3, while {"v3": 1} fails.
    if (payload != nullptr && !payload->is_null()) return invalid_type(*payload, "unit");
    return static_cast<GtfsJpProfile>(k);
  }
  // Reached only when the name matches none of the three.
  return DecodeFault{fmt::format("unknown variant `{}`, expected one of `{}`, `{}`, `{}`", name,
                                 kProfileNames[0], kProfileNames[1], kProfileNames[2])};
}

}  // namespace gtfs_config

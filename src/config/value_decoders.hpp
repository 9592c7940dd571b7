#pragma once
// Reading the list and enumeration settings from their JSON values. A fault
// is described the way the settings errors quote it ("invalid type: integer
// `1`, expected a string", "missing field `route_id`", ...), without position.
#include <string>
#include <variant>
#include <vector>

#include "config/validator_config.hpp"
#include "platform/json_reader.hpp"

namespace gtfs_config {

struct DecodeFault {
  std::string description;
};

template <typename T>
using Decoded = std::variant<T, DecodeFault>;

// An array of strings.
Decoded<std::vector<std::string>> decode_string_list(const gtfs_platform::JsonValue& value);

// An array of rules, each an object with the five members (others ignored,
// of repeated names the last) or an array of the five values in order.
Decoded<std::vector<CalendarOverrideRule>> decode_calendar_override_rules(
    const gtfs_platform::JsonValue& value);

// "auto", "v3" or "v4", or an object with one of these names as its only member and null as its
// value.
Decoded<GtfsJpProfile> decode_gtfs_jp_profile(const gtfs_platform::JsonValue& value);

}  // namespace gtfs_config

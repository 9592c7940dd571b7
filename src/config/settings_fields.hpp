#pragma once
// The settings keys and the numeric fields with their allowed ranges, in the
// declaration order of ValidatorConfig (the order of the range checks).
#include <cstdint>
#include <span>
#include <string_view>

#include "config/validator_config.hpp"

namespace gtfs_config {

inline constexpr std::string_view kStopNameBestPracticesKey = "stop_name_best_practices";
inline constexpr std::string_view kSourceUrlKey = "source_url";
inline constexpr std::string_view kGtfsJpProfileKey = "gtfs_jp_profile";
inline constexpr std::string_view kRuralRouteIdsKey = "rural_route_ids";
inline constexpr std::string_view kCalendarOverrideRulesKey = "calendar_override_rules";
inline constexpr std::string_view kDisabledRuleIdsKey = "disabled_rule_ids";
inline constexpr std::string_view kDisabledRuleIdsGtfsJpKey = "disabled_rule_ids_gtfs_jp";

enum class NumericKind : std::uint8_t { F64, U32 };

// One numeric field; exactly one of the two member pointers is set. Bounds
// are inclusive; whole numbers for U32 fields.
struct NumericField {
  std::string_view key;
  NumericKind kind;
  double ValidatorConfig::*f64;
  std::uint32_t ValidatorConfig::*u32;
  double low;
  double high;
  // False for the fixed limits, which have no settings key.
  bool settable;
};

// The 36 numeric fields in declaration order.
std::span<const NumericField> numeric_fields();

// True for the 39 settings keys (the fixed limits are not keys).
bool is_settings_key(std::string_view key);

}  // namespace gtfs_config

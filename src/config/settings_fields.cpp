/*
 * Holds the numeric settings table that both the merge and the range check walk. Each entry pairs
 * a key with a pointer to its ValidatorConfig member, its kind and its inclusive bounds.
 * merge_delta applies only entries marked settable, while validate_ranges checks every entry, so
 * the four fixed limits are range-checked even though no key can set them. is_settings_key decides
 * whether a top-level JSON key is accepted by combining the seven non-numeric keys with the
 * settable numeric keys.
 */
#include "config/settings_fields.hpp"

#include <algorithm>
#include <array>

namespace gtfs_config {
namespace {

// F64 entries always have a null u32 pointer and are always settable.
constexpr NumericField f64_field(std::string_view key, double ValidatorConfig::*member, double low,
                                 double high) {
  return NumericField{key, NumericKind::F64, member, nullptr, low, high, true};
}

// Bounds are stored as double, which represents every u32 exactly, so validate_ranges can cast
// them back without loss; settable defaults to true.
constexpr NumericField u32_field(std::string_view key, std::uint32_t ValidatorConfig::*member,
                                 std::uint32_t low, std::uint32_t high, bool settable = true) {
  return NumericField{key, NumericKind::U32, nullptr, member, double(low), double(high), settable};
}

// Named flag for the settable argument, marking the four entries that no settings key reaches.
constexpr bool kFixedLimit = false;

// Entry order is the order in which numeric settings are applied and range-checked, so the first
// field listed is the one reported: with max_speed_bus_kmh 250 and min_transfer_time_sec 5, both
// out of range, only the bus speed is named.
constexpr std::array kNumericFields = {
    f64_field("max_speed_bus_kmh", &ValidatorConfig::max_speed_bus_kmh, 60, 200),
    f64_field("max_speed_tram_kmh", &ValidatorConfig::max_speed_tram_kmh, 40, 160),
    f64_field("max_speed_metro_kmh", &ValidatorConfig::max_speed_metro_kmh, 80, 250),
    f64_field("max_speed_rail_kmh", &ValidatorConfig::max_speed_rail_kmh, 100, 400),
    f64_field("max_speed_ferry_kmh", &ValidatorConfig::max_speed_ferry_kmh, 20, 150),
    f64_field("max_speed_cablecar_kmh", &ValidatorConfig::max_speed_cablecar_kmh, 10, 60),
    u32_field("min_transfer_time_sec", &ValidatorConfig::min_transfer_time_sec, 30, 1800),
    f64_field("max_transfer_distance_m", &ValidatorConfig::max_transfer_distance_m, 50, 2000),
    f64_field("max_shape_jump_km", &ValidatorConfig::max_shape_jump_km, 1, 50),
    f64_field("max_shape_jump_km_rail", &ValidatorConfig::max_shape_jump_km_rail, 1, 100),
    f64_field("stop_too_close_m", &ValidatorConfig::stop_too_close_m, 1, 20),
    f64_field("stop_far_from_shape_m", &ValidatorConfig::stop_far_from_shape_m, 20, 500),
    f64_field("stop_far_from_shape_m_rail", &ValidatorConfig::stop_far_from_shape_m_rail, 20, 1000),
    f64_field("stop_far_from_parent_m", &ValidatorConfig::stop_far_from_parent_m, 10, 1000),
    u32_field("feed_expiry_warning_days", &ValidatorConfig::feed_expiry_warning_days, 1, 60),
    u32_field("feed_info_expiry_warning_days", &ValidatorConfig::feed_info_expiry_warning_days, 1,
              60),
    u32_field("service_gap_days", &ValidatorConfig::service_gap_days, 3, 30),
    u32_field("big_gap_days", &ValidatorConfig::big_gap_days, 7, 60),
    u32_field("upcoming_service_days", &ValidatorConfig::upcoming_service_days, 1, 90),
    f64_field("max_trip_duration_hours", &ValidatorConfig::max_trip_duration_hours, 8, 72),
    f64_field("max_trip_duration_hours_rail", &ValidatorConfig::max_trip_duration_hours_rail, 8,
              168),
    u32_field("min_trip_duration_sec", &ValidatorConfig::min_trip_duration_sec, 10, 300),
    u32_field("max_headway_warning_min", &ValidatorConfig::max_headway_warning_min, 60, 720),
    u32_field("max_headway_warning_min_rail", &ValidatorConfig::max_headway_warning_min_rail, 60,
              2880),
    u32_field("service_day_window_hours_rail", &ValidatorConfig::service_day_window_hours_rail, 24,
              120),
    u32_field("bunching_threshold_min", &ValidatorConfig::bunching_threshold_min, 1, 10),
    f64_field("rail_stop_distance_km", &ValidatorConfig::rail_stop_distance_km, 50, 2000),
    u32_field("max_trips_per_route", &ValidatorConfig::max_trips_per_route, 50, 20000),
    u32_field("max_shape_points", &ValidatorConfig::max_shape_points, 10, 1000000, kFixedLimit),
    u32_field("max_stops_per_trip", &ValidatorConfig::max_stops_per_trip, 5, 100000, kFixedLimit),
    u32_field("max_total_stop_times", &ValidatorConfig::max_total_stop_times, 100, 100000000,
              kFixedLimit),
    u32_field("max_file_rows", &ValidatorConfig::max_file_rows, 10, 100000000, kFixedLimit),
    f64_field("duration_outlier_sigma", &ValidatorConfig::duration_outlier_sigma, 1, 6),
    f64_field("headway_outlier_sigma", &ValidatorConfig::headway_outlier_sigma, 1, 6),
    u32_field("service_day_start_hour", &ValidatorConfig::service_day_start_hour, 0, 6),
    u32_field("max_calendar_future_years", &ValidatorConfig::max_calendar_future_years, 1, 50),
};

// Keys handled by their own functions in merge_delta rather than through the numeric table.
constexpr std::array kOtherKeys = {
    kStopNameBestPracticesKey, kSourceUrlKey,       kGtfsJpProfileKey,         kRuralRouteIdsKey,
    kCalendarOverrideRulesKey, kDisabledRuleIdsKey, kDisabledRuleIdsGtfsJpKey,
};

}  // namespace

std::span<const NumericField> numeric_fields() { return kNumericFields; }

// A fixed-limit key such as "max_shape_points" is in the table but not settable, so it returns
// false here and merge_delta rejects it as unknown.
bool is_settings_key(std::string_view key) {
  if (std::find(kOtherKeys.begin(), kOtherKeys.end(), key) != kOtherKeys.end()) return true;
  return std::any_of(kNumericFields.begin(), kNumericFields.end(),
                     [&](const NumericField& f) { return f.settable && f.key == key; });
}

}  // namespace gtfs_config

#pragma once
// The settings of one run. A default-constructed ValidatorConfig is the
// default record; merge_delta overlays the caller's JSON object on it and no
// stage changes it afterwards.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gtfs_config {

// Largest number of items of each settings list, and of each service list of
// a calendar override rule.
inline constexpr std::size_t kSettingsListItemLimit = 100000;
// Largest total byte length of the texts of the settings lists.
inline constexpr std::uint64_t kSettingsTextByteLimit = 4194304;

// Which GTFS-JP profile the GTFS-JP checks apply.
enum class GtfsJpProfile : std::uint8_t { Auto = 0, V3 = 1, V4 = 2 };

// "auto", "v3" or "v4".
std::string_view gtfs_jp_profile_name(GtfsJpProfile profile);

// A declared replacement of one set of services of a route by another over a
// date range (dates YYYYMMDD).
struct CalendarOverrideRule {
  std::string route_id;
  std::vector<std::string> base_service_ids;
  std::vector<std::string> override_service_ids;
  std::uint32_t start_date = 0;
  std::uint32_t end_date = 0;

  friend bool operator==(const CalendarOverrideRule&, const CalendarOverrideRule&) = default;
};

struct ValidatorConfig {
  double max_speed_bus_kmh = 120;
  double max_speed_tram_kmh = 100;
  double max_speed_metro_kmh = 150;
  double max_speed_rail_kmh = 300;
  double max_speed_ferry_kmh = 80;
  double max_speed_cablecar_kmh = 30;
  std::uint32_t min_transfer_time_sec = 180;
  double max_transfer_distance_m = 500;
  double max_shape_jump_km = 10;
  double max_shape_jump_km_rail = 30;
  double stop_too_close_m = 5;
  double stop_far_from_shape_m = 100;
  double stop_far_from_shape_m_rail = 200;
  double stop_far_from_parent_m = 150;
  std::uint32_t feed_expiry_warning_days = 30;
  std::uint32_t feed_info_expiry_warning_days = 7;
  std::uint32_t service_gap_days = 7;
  std::uint32_t big_gap_days = 14;
  std::uint32_t upcoming_service_days = 7;
  double max_trip_duration_hours = 24;
  double max_trip_duration_hours_rail = 48;
  std::uint32_t min_trip_duration_sec = 60;
  std::uint32_t max_headway_warning_min = 240;
  std::uint32_t max_headway_warning_min_rail = 720;
  std::uint32_t service_day_window_hours_rail = 48;
  std::uint32_t bunching_threshold_min = 2;
  double rail_stop_distance_km = 500;
  std::uint32_t max_trips_per_route = 500;
  // Fixed limits: no settings key reaches them.
  std::uint32_t max_shape_points = 5000;
  std::uint32_t max_stops_per_trip = 200;
  std::uint32_t max_total_stop_times = 2000000;
  std::uint32_t max_file_rows = 1000000;
  double duration_outlier_sigma = 3.5;
  double headway_outlier_sigma = 2.5;
  // 0 turns the service-day normalisation off.
  std::uint32_t service_day_start_hour = 3;
  std::uint32_t max_calendar_future_years = 3;
  // Non-empty and without outer white space when present.
  std::optional<std::string> source_url;
  bool stop_name_best_practices = false;
  // Route ids exempt from the longest-headway check, in the given order.
  std::vector<std::string> rural_route_ids;
  std::vector<CalendarOverrideRule> calendar_override_rules;
  GtfsJpProfile gtfs_jp_profile = GtfsJpProfile::Auto;
  // Rule codes, trimmed, sorted ascending by bytes, without duplicates.
  std::vector<std::string> disabled_rule_ids;
  std::vector<std::string> disabled_rule_ids_gtfs_jp;

  friend bool operator==(const ValidatorConfig&, const ValidatorConfig&) = default;
};

}  // namespace gtfs_config

#pragma once
// Lookups and texts shared by the analytics jobs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include "config/speed_limits.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k6_analytics {

using LatLon = std::pair<double, double>;

inline constexpr std::uint32_t kSecondsPerMinute = 60;
inline constexpr std::uint32_t kSecondsPerHour = 3600;
inline constexpr double kSecondsPerHourF = 3600.0;

using gtfs_config::is_rail_route_type;

// The parsed position of a stop, else both columns read again from its raw
// row (trimmed, finite decimals only).
std::optional<LatLon> recoverable_stop_coord(const k2::stops::StopRecord& stop);

// Trips whose every row names only a flexible-service location (no stop).
absl::flat_hash_set<std::string_view> zone_only_trip_ids(const k2::EntityRecords& records);

struct FutureOnlyDate {
  bool future_only = false;
  std::uint32_t date = 0;  // the earliest service date, when future_only
};
// A GTFS-JP feed whose earliest active date lies after today.
FutureOnlyDate gtfs_jp_future_only_date(bool is_gtfs_jp, const k5_derived::ServiceDates& dates,
                                        std::uint32_t today);

// The route label: route_short_name when present and not empty, else route_id.
std::string_view route_label_of(const k2::routes::RouteRecord& route);

// "HH:MM" and "HH:MM:SS" of seconds; hours are not reduced modulo 24.
std::string clock_hm(std::uint32_t seconds);
std::string clock_hms(std::uint64_t seconds);

// " HH:MM kalkışlı" of a usable departure, else the empty text.
std::string departure_suffix_of(std::uint32_t departure);

}  // namespace gtfs_pipeline::k6_analytics

#include "pipeline/k6_analytics/shared_lookups.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "pipeline/k2/stop_times/trip_rows.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::stop_times::kNoStop;

// A decimal number (optional sign, digits, fraction, exponent) that is finite.
std::optional<double> finite_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<double> raw_coordinate(const k2::stops::StopRecord& stop, std::string_view column) {
  if (stop.row_map.empty()) return std::nullopt;
  const auto it = stop.row_map.find(column);
  if (it == stop.row_map.end()) return std::nullopt;
  return finite_decimal(gtfs_platform::trim_white_space(it->second));
}

}  // namespace

std::optional<LatLon> recoverable_stop_coord(const k2::stops::StopRecord& stop) {
  if (stop.stop_lat && stop.stop_lon) return LatLon{*stop.stop_lat, *stop.stop_lon};
  const auto lat = raw_coordinate(stop, "stop_lat");
  const auto lon = raw_coordinate(stop, "stop_lon");
  if (lat && lon) return LatLon{*lat, *lon};
  return std::nullopt;
}

absl::flat_hash_set<std::string_view> zone_only_trip_ids(const k2::EntityRecords& records) {
  absl::flat_hash_set<std::string_view> zone_only;
  const auto& index = records.stop_times_index;
  if (index.flex.empty()) return zone_only;
  for (const auto& [trip_id, range] : index.trip_ranges) {
    const auto rows = k2::stop_times::trip_rows(index, range, trip_id);
    if (rows.empty()) continue;
    bool qualifies = true;
    for (const auto& row : rows) {
      const auto it = row.stop_idx == kNoStop ? index.flex.find(row.row) : index.flex.end();
      if (it == index.flex.end() || !it->second ||
          (!it->second->location_group_id && !it->second->location_id)) {
        qualifies = false;
        break;
      }
    }
    if (qualifies) zone_only.insert(trip_id);
  }
  return zone_only;
}

FutureOnlyDate gtfs_jp_future_only_date(bool is_gtfs_jp, const k5_derived::ServiceDates& dates,
                                        std::uint32_t today) {
  if (!is_gtfs_jp || today == 0) return {};
  std::optional<std::uint32_t> earliest;
  for (const auto& [service_id, set] : dates) {
    const auto first = set.first();
    if (first && (!earliest || *first < *earliest)) earliest = first;
  }
  if (!earliest || *earliest <= today) return {};
  return FutureOnlyDate{.future_only = true, .date = *earliest};
}

std::string_view route_label_of(const k2::routes::RouteRecord& route) {
  if (route.route_short_name && !route.route_short_name->empty()) return *route.route_short_name;
  return route.route_id;
}

std::string clock_hm(std::uint32_t seconds) {
  return fmt::format("{:02}:{:02}", seconds / kSecondsPerHour,
                     seconds % kSecondsPerHour / kSecondsPerMinute);
}

std::string clock_hms(std::uint64_t seconds) {
  return fmt::format("{:02}:{:02}:{:02}", seconds / kSecondsPerHour,
                     seconds % kSecondsPerHour / kSecondsPerMinute, seconds % kSecondsPerMinute);
}

std::string departure_suffix_of(std::uint32_t departure) {
  if (!k2::stop_times::usable_time(departure)) return {};
  return fmt::format(" {} kalkışlı", clock_hm(departure));
}

}  // namespace gtfs_pipeline::k6_analytics

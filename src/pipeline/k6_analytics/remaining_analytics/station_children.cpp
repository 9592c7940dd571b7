// STP_029, STP_030: stops far from their parent station, and stations without platforms.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// Checks parent-child links in stops.txt. The first check finds platforms placed farther than the
// configured distance from the stop they name as parent_station. It reads each platform's parent
// on the worker pool, collects positions only for the stops named as parents, and then compares
// each platform with its parent's position. The second check finds stations that no platform names
// as parent. Both checks emit findings in stops.txt order.
constexpr double kMetresPerKm = 1000.0;
// location_type value that marks a station; a stop without a location_type is never treated as a
// station here.
constexpr std::uint32_t kStation = 1;
// Stops whose parent_station one task of the pool reads.
constexpr std::size_t kStopsPerRun = 4096;

}  // namespace

void check_stops_far_from_parent(RemainingJob& job) {
  const auto& stops = job.in.records.stops;
  // Limit in metres, taken from config; a stop exactly at the limit is not reported.
  const double limit = job.in.config.stop_far_from_parent_m;
  if (stops.empty()) return;
  // The parent of each platform, read in runs on the pool.
  std::vector<std::optional<std::string_view>> parents(stops.size());
  // Runs of 4096 stops, rounded up. Each task writes only its own slots of parents, which stay
  // empty for non-platforms and for platforms without a parent.
  const std::size_t runs = (stops.size() + kStopsPerRun - 1) / kStopsPerRun;
  gtfs_platform::worker_pool::for_each_index(runs, [&](std::size_t r) {
    const std::size_t last = std::min(stops.size(), (r + 1) * kStopsPerRun);
    for (std::size_t i = r * kStopsPerRun; i < last; ++i)
      if (is_platform(stops[i])) parents[i] = parent_of(stops[i]);
  });
  TextSet named_parents;
  for (const auto& parent : parents)
    if (parent) named_parents.insert(*parent);
  // With no platform naming a parent, there is nothing to measure.
  if (named_parents.empty()) return;
  // Positions of the stops named as parents; a later record of a stop_id wins.
  TextMap<LatLon> positions;
  // Only named parents are kept. A parent without a recoverable coordinate gets no entry, so its
  // children are skipped below.
  for (const auto& stop : stops)
    if (named_parents.contains(stop.stop_id))
      if (const auto at = recoverable_stop_coord(stop))
        positions.insert_or_assign(stop.stop_id, *at);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const auto& stop = stops[i];
    const auto& parent = parents[i];
    if (!parent) continue;
    const auto at = recoverable_stop_coord(stop);
    if (!at) continue;
    const auto parent_at = positions.find(*parent);
    if (parent_at == positions.end()) continue;
    // Great-circle km converted to metres; e.g. 0.35 km gives 350 m, which is reported when the
    // limit is 300.
    const double d = great_circle_km(*at, parent_at->second) * kMetresPerKm;
    // The negated comparison also skips a NaN distance.
    if (!(d > limit)) continue;
    job.emit(
        Finding{.code = "STP_029",
                .entity_type = gtfs_core::EntityType::Stop,
                .entity_id = stop.stop_id,
                .scope_key = stop.stop_id,
                .file = "stops.txt",
                .line = stop.line,
                .field = "parent_station",
                .observed = fmt::format("{:.0f}m", d),
                .expected = fmt::format("≤ {:.0f}m", limit),
                .message = fmt::format(
                    "'{}' kodlu '{}' durağı üst istasyonundan ({}) {:.0f}m uzakta (eşik: "
                    "{:.0f}m).",
                    stop.stop_id, display_name(stop), *parent, d, limit),
                .remediation = "Durak koordinatlarını veya parent_station referansını düzeltin."},
        gtfs_core::notice::Details{{"parent_id", std::string(*parent)}});
  }
}

void check_stations_without_platforms(RemainingJob& job) {
  const auto& stops = job.in.records.stops;
  if (stops.empty()) return;
  // Every id named as parent_station by a platform; other records that name a parent do not count
  // here.
  TextSet parents;
  for (const auto& stop : stops)
    if (is_platform(stop))
      if (const auto parent = parent_of(stop)) parents.insert(*parent);
  for (const auto& stop : stops) {
    if (!stop.location_type || *stop.location_type != kStation) continue;
    // A station with an empty stop_id is skipped; any other station not named by a platform is
    // reported once per record.
    if (stop.stop_id.empty() || parents.contains(stop.stop_id)) continue;
    job.emit(Finding{
        .code = "STP_030",
        .entity_type = gtfs_core::EntityType::Stop,
        .entity_id = stop.stop_id,
        .scope_key = stop.stop_id,
        .file = "stops.txt",
        .line = stop.line,
        .message = fmt::format("'{}' kodlu '{}' istasyonunun hiç peronu yok — hiçbir durak "
                               "(location_type=0) onu parent_station olarak kullanmıyor; yalnız "
                               "giriş/düğüm kayıtları bağlı olabilir.",
                               stop.stop_id, display_name(stop)),
        .remediation = "İstasyona bağlı peronlarda (location_type=0) parent_station alanını "
                       "doldurun veya istasyonu kaldırın."});
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining

// STP_029, STP_030: stops far from their parent station, and stations without platforms.
#include <string>

#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

constexpr double kMetresPerKm = 1000.0;
constexpr std::uint32_t kStation = 1;

}  // namespace

void check_stops_far_from_parent(RemainingJob& job) {
  const auto& stops = job.in.records.stops;
  const double limit = job.in.config.stop_far_from_parent_m;
  if (stops.empty()) return;
  TextMap<LatLon> positions;
  for (const auto& stop : stops)
    if (const auto at = recoverable_stop_coord(stop)) positions.insert_or_assign(stop.stop_id, *at);
  for (const auto& stop : stops) {
    if (!is_platform(stop)) continue;
    const auto parent = parent_of(stop);
    if (!parent) continue;
    const auto at = recoverable_stop_coord(stop);
    if (!at) continue;
    const auto parent_at = positions.find(*parent);
    if (parent_at == positions.end()) continue;
    const double d = great_circle_km(*at, parent_at->second) * kMetresPerKm;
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
  TextSet parents;
  for (const auto& stop : stops)
    if (is_platform(stop))
      if (const auto parent = parent_of(stop)) parents.insert(*parent);
  for (const auto& stop : stops) {
    if (!stop.location_type || *stop.location_type != kStation) continue;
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

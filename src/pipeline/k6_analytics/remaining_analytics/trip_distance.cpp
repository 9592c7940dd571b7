// OPR_017: trips that cover a suspiciously short distance.
#include <string>

#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// 0.1 km is 100 m; a trip is reported only if its measured length is above zero and below this.
constexpr double kShortTripKm = 0.1;
constexpr double kMetresPerKm = 1000.0;

}  // namespace

// Takes a trip's length from its shape's total_km when it has a shape, otherwise from the sum of
// great-circle hops between consecutive stop_times rows.
void check_very_short_trips(RemainingJob& job) {
  const auto& maps = job.maps;
  const auto& index = job.in.stop_times;
  for (const auto& trip : index.trips) {
    double d = 0;
    if (const auto shape = maps.shape_of(trip)) {
      const auto geometry = job.in.derived.shapes.find(*shape);
      // A trip whose shape has no derived geometry is skipped rather than measured by its stops.
      if (geometry == job.in.derived.shapes.end()) continue;
      d = geometry->second.total_km;
    } else {
      if (trip.rows.size() < 2) continue;
      bool measured = false;
      // The sum only grows: once it reaches the short-trip bound the trip is not short.
      for (std::size_t i = 0; i + 1 < trip.rows.size() && !(d >= kShortTripKm); ++i) {
        const LatLon* a = maps.coords_of_row(trip.rows[i].stop_idx);
        const LatLon* b = maps.coords_of_row(trip.rows[i + 1].stop_idx);
        // A hop with an endpoint lacking coordinates adds nothing, so an unknown stretch makes the
        // trip look shorter.
        if (a == nullptr || b == nullptr) continue;
        d += great_circle_km(*a, *b);
        measured = true;
      }
      // With no measurable hop there is no distance to judge.
      if (!measured) continue;
    }
    // Zero length is excluded, e.g. every stop at one point; d = 0.05 gives 50 m and is reported.
    if (!(d > 0 && d < kShortTripKm)) continue;
    const double m = d * kMetresPerKm;
    job.emit(
        Finding{.code = "OPR_017",
                .entity_type = gtfs_core::EntityType::Trip,
                .entity_id = std::string(trip.trip_id),
                .scope_key = std::string(trip.trip_id),
                .file = "trips.txt",
                .observed = fmt::format("{:.0f}m", m),
                .expected = fmt::format("> {:.0f}m", kShortTripKm * kMetresPerKm),
                .message = fmt::format("'{}' hattının seferi yalnızca {:.0f}m mesafe kapsıyor.",
                                       route_or_trip(maps, trip.trip_id), m),
                .remediation = "Sefer güzergahını veya güzergah şekli verilerini kontrol edin."});
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining

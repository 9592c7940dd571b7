// OPR_009: routes that run night trips.
#include <algorithm>
#include <string>

#include <absl/container/btree_map.h>
#include <fmt/format.h>

#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// Night begins 23 hours after the service day's midnight; later times in the extended clock count
// as night too.
constexpr std::uint32_t kNightStart = 23 * kSecondsPerHour;

struct NightTrips {
  std::uint32_t count = 0;
  std::uint32_t earliest = 0;
  std::uint32_t latest = 0;
};

}  // namespace

void check_night_trips(RemainingJob& job) {
  // The window wraps midnight: a departure counts when it is at or after 23:00 or before the
  // configured start hour, so with a start hour of 4, 23:30 and 02:10 count and 05:00 does not.
  const std::uint32_t night_end = job.in.config.service_day_start_hour * kSecondsPerHour;
  absl::btree_map<std::string_view, NightTrips> by_route;
  for (const auto& trip : job.in.stop_times.trips) {
    if (trip.rows.empty()) continue;
    // A trip is judged by its first row's departure; trips with no rows or an unusable time are
    // skipped.
    const std::uint32_t s = trip.rows.front().departure;
    if (!k2::stop_times::usable_time(s)) continue;
    if (!(s >= kNightStart || s < night_end)) continue;
    auto [it, inserted] =
        by_route.try_emplace(route_or_trip(job.maps, trip.trip_id), NightTrips{0, s, s});
    ++it->second.count;
    it->second.earliest = std::min(it->second.earliest, s);
    it->second.latest = std::max(it->second.latest, s);
  }
  // The ordered map emits one finding per route in key order.
  for (const auto& [route, night] : by_route) {
    const std::string earliest = clock_hm(night.earliest);
    const std::string latest = clock_hm(night.latest);
    job.emit(Finding{
        .code = "OPR_009",
        .entity_type = gtfs_core::EntityType::Route,
        .entity_id = std::string(route),
        .scope_key = std::string(route),
        .file = "stop_times.txt",
        .field = "departure_time",
        .observed = fmt::format("{} trips, {}-{}", night.count, earliest, latest),
        .message = fmt::format("'{}' hattında {} gece seferi var (ilk kalkış aralığı {}-{}).",
                               route, night.count, earliest, latest),
        .remediation = "Bu bilgi notu; gece servisleri için beklenen bir durumdur."});
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining

// STM_060
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "pipeline/k4_cross_ref/zone_overlap.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using k1_parse::LocationGeometry;

// A pickup_type or drop_off_type of 1 means that service is not offered at the row. Any other
// value, including 0, counts as offered.
constexpr std::uint32_t kNotAvailable = 1;  // pickup_type / drop_off_type

// One flexible row of a trip with a time window in a geojson zone.
struct WindowEntry {
  std::string_view location_id;
  const LocationGeometry* zone = nullptr;
  // Seconds since the start of the service day. GtfsTime hours can pass 23, so a window can run
  // past 86400.
  std::uint64_t start = 0;  // seconds
  std::uint64_t end = 0;
  bool pickup = false;
  bool drop_off = false;
  std::uint32_t row = 0;
};

// The sum is widened to 64 bits before multiplying. For example, 25:10:05 gives 25*3600 + 10*60 +
// 5 = 90605.
std::uint64_t seconds_of(const k2::common::GtfsTime& t) {
  return std::uint64_t{t.hours} * 3600 + std::uint64_t{t.minutes} * 60 + t.seconds;
}

// Two bounding boxes meet unless one lies wholly to one side of the other. The comparisons are
// strict, so boxes that only share an edge still meet. This is the cheap pre-filter run before the
// exact overlap test in the cache.
bool boxes_meet(const LocationGeometry& a, const LocationGeometry& b) {
  return !(a.max_lon < b.min_lon || a.max_lat < b.min_lat || b.max_lon < a.min_lon ||
           b.max_lat < a.min_lat);
}

// Trip id (in byte order) -> its window entries in row order.
std::map<std::string_view, std::vector<WindowEntry>> window_entries(const K4Input& in) {
  std::map<std::string_view, std::vector<WindowEntry>> trips;
  const auto& index = in.records.stop_times_index;
  const auto& zones = in.entity_map.geojson_geometries;
  for (const auto& [trip_id, range] : index.trip_ranges) {
    // The range end is clamped to the row table, so a trip range that runs past the rows is read
    // only as far as the rows exist.
    const auto end = std::min<std::size_t>(range.second, index.rows.size());
    for (std::size_t r = range.first; r < end; ++r) {
      const auto flex_it = index.flex.find(index.rows[r].row);
      // Skips rows that have no flex entry, or whose flex pointer is null.
      if (flex_it == index.flex.end() || !flex_it->second) continue;
      const auto& flex = *flex_it->second;
      // A row takes part only when it has a location id and both window bounds.
      if (!flex.location_id || !flex.start_pickup_drop_off_window ||
          !flex.end_pickup_drop_off_window)
        continue;
      const auto zone = zones.find(*flex.location_id);
      // Location ids with no geojson geometry are skipped, so only geojson zones are ever
      // compared.
      if (zone == zones.end()) continue;
      // zone points into in.entity_map, so it stays valid only while the input lives.
      trips[trip_id].push_back({.location_id = *flex.location_id,
                                .zone = &zone->second,
                                .start = seconds_of(*flex.start_pickup_drop_off_window),
                                .end = seconds_of(*flex.end_pickup_drop_off_window),
                                .pickup = flex.pickup_type != kNotAvailable,
                                .drop_off = flex.drop_off_type != kNotAvailable,
                                .row = index.rows[r].row});
    }
  }
  return trips;
}

// The tests run cheapest first. Windows are treated as half-open. For example, 08:00–09:00
// (32400–36000) and 09:00–10:00 (36000–39600) fail 36000 < 36000, so windows that only touch never
// conflict. The two rows must also share pickup or share drop-off, and two rows with the same
// location id are not a conflict.
bool conflict(const WindowEntry& i, const WindowEntry& j, ZoneOverlapCache& cache) {
  if (!(j.start < i.end && i.start < j.end)) return false;
  if (!((i.pickup && j.pickup) || (i.drop_off && j.drop_off))) return false;
  if (i.location_id == j.location_id) return false;
  if (!boxes_meet(*i.zone, *j.zone)) return false;
  return cache.overlap(*i.zone, *j.zone);
}

}  // namespace

void check_flex_zone_overlap(const K4Input& in, K4State& state) {
  // The check does nothing when the feed has no geojson zones or no flex stop-time rows.
  if (in.entity_map.geojson_geometries.empty() || in.records.stop_times_index.flex.empty()) return;
  // One cache serves every pair tested across all trips.
  ZoneOverlapCache cache;
  for (const auto& [trip_id, entries] : window_entries(in)) {
    // At most one STM_060 is emitted per trip. break leaves the inner loop, and reported stops the
    // outer loop.
    bool reported = false;
    for (std::size_t a = 0; a < entries.size() && !reported; ++a) {
      for (std::size_t b = a + 1; b < entries.size(); ++b) {
        const auto& i = entries[a];
        const auto& j = entries[b];
        if (!conflict(i, j, cache)) continue;
        const std::string observed =
            fmt::format("'{}' ve '{}' bölgeleri", i.location_id, j.location_id);
        // The notice points at j.row, the later row of the first conflicting pair found.
        state.emit({.code = "STM_060",
                    .entity_type = gtfs_core::EntityType::Trip,
                    .entity_id = std::string(trip_id),
                    .scope_key = std::string(trip_id),
                    .file = std::string(kStopTimesFile),
                    .line = j.row,
                    .field = "location_id",
                    .observed = observed,
                    .message = fmt::format("'{}' seferinde {} eşzamanlı örtüşüyor: geojson "
                                           "geometrileri kesişiyor, pickup/drop-off pencereleri "
                                           "çakışıyor ve ikisi de aynı hizmeti sunuyor.",
                                           trip_id, observed),
                    .remediation = "Pencereleri ayırın, bölge geometrilerini çakışmayacak "
                                   "şekilde düzeltin ya da kayıtlardan birinde pickup/drop_off "
                                   "tipini kapatın."});
        reported = true;
        break;
      }
    }
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref

/*
 * Flags SHP_022 for stops that lie within 150 m of two or more separate stretches of their trip's
 * shape. Only trips are examined that have a row without shape_dist_traveled and whose
 * stop_sequence values are not strictly increasing. check_shp022 resolves each such trip's shape
 * points and caches their cumulative distances. It applies a bounding-box pre-filter, then asks
 * near_stretches how many distinct parts of the shape pass near the stop. Each (shape, stop) pair
 * is measured once, and each stop keeps at most one notice: the one with the lowest (row,
 * shape_id). Notices come out in stop_id order.
 */
#include "pipeline/k6_analytics/ambiguous_stop_position/ambiguous_stop_position.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// Flat-earth approximation: a degree of latitude counts as 111 km, and a degree of longitude as
// this times the cosine of the latitude.
constexpr double kKmPerDegree = 111.0;
// Floor for the cosine, so a shape near a pole cannot make kx zero and lon_margin infinite.
constexpr double kMinCosine = 0.001;
constexpr double kNearKm = 0.15;
// kNearKm squared, so squared distances are compared without a square root.
constexpr double kNearKm2 = 0.0225;
constexpr double kLatMargin = 0.0013513513513513512;  // kNearKm / kKmPerDegree
// Two near positions farther apart than this along the shape count as separate stretches.
constexpr double kStretchGapKm = 0.5;
// A segment whose squared length falls below this is treated as a point (t = 0), which avoids
// dividing by nearly zero.
constexpr double kDegenerateSegmentKm2 = 1e-12;

using Points = std::vector<std::pair<double, double>>;
using StopShape = std::pair<std::string_view, std::string_view>;  // (shape_id, stop_id)

// cum[i] is the haversine distance in km from points[0] to points[i] along the shape; cum[0] is 0,
// and an empty input gives an empty vector.
std::vector<double> cumulative_km(const Points& points) {
  std::vector<double> cum(points.size(), 0.0);
  for (std::size_t i = 1; i < points.size(); ++i)
    cum[i] = cum[i - 1] + gtfs_platform::haversine_km(points[i - 1].first, points[i - 1].second,
                                                      points[i].first, points[i].second);
  return cum;
}

// Trips whose stop order follows from stop_sequence need no position along the shape.
bool strictly_increasing_sequences(std::span<const CompactStopTime> rows) {
  // A single row with kNoSequence, or any value not above the previous one, makes the order depend
  // on position. For example, 1,2,2 returns false.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].stop_sequence == k2::stop_times::kNoSequence) return false;
    if (i > 0 && rows[i].stop_sequence <= rows[i - 1].stop_sequence) return false;
  }
  return true;
}

// Separate stretches of the shape within kNearKm of the stop.
std::size_t near_stretches(double lat, double lon, const Points& points,
                           const std::vector<double>& cum, double kx) {
  // Holds, for each segment passing near the stop, the km along the shape of the segment point
  // closest to the stop.
  std::vector<double> near;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // The stop is the origin; (xa, ya) is the segment start and (dx, dy) its direction, both in
    // km.
    const double xa = (points[i - 1].second - lon) * kx;
    const double ya = (points[i - 1].first - lat) * kKmPerDegree;
    const double dx = (points[i].second - lon) * kx - xa;
    const double dy = (points[i].first - lat) * kKmPerDegree - ya;
    const double l2 = dx * dx + dy * dy;
    // t projects the origin onto the segment's line: -(a·d)/|d|². For example, a = (-1, 0) and d =
    // (2, 0) give t = 0.5, the point right at the stop; the clamp keeps t on the segment.
    double t = l2 < kDegenerateSegmentKm2 ? 0.0 : (-ya * dy - xa * dx) / l2;
    t = std::clamp(t, 0.0, 1.0);
    const double px = xa + t * dx;
    const double py = ya + t * dy;
    // The projected point's distance along the shape is interpolated linearly between the
    // segment's cumulative distances.
    if (px * px + py * py <= kNearKm2) near.push_back(cum[i - 1] + t * (cum[i] - cum[i - 1]));
  }
  // Zero or one near position gives that many stretches.
  if (near.size() < 2) return near.size();
  std::sort(near.begin(), near.end(), [](double a, double b) { return std::isless(a, b); });
  std::size_t stretches = 1;
  for (std::size_t i = 1; i < near.size(); ++i)
    if (near[i] - near[i - 1] > kStretchGapKm) ++stretches;
  return stretches;
}

// The notice currently held for a stop, with the row and shape it came from, so a pair with a
// lower (row, shape_id) can replace it.
struct Candidate {
  std::uint64_t row = 0;
  std::string_view shape_id;
  gtfs_core::Notice notice;
};

}  // namespace

void check_shp022(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& records = input.records;
  const auto body = timing::Timer::start("K6::shp022::body");
  // Only trips without distances whose stop order does not follow from
  // stop_sequence are examined; most feeds have none, and then the lookups
  // below are never built.
  const auto& without_distance = input.stop_times.trip_first_row_without_distance;
  std::vector<const TripRows*> examined_trips;
  for (const auto& trip : input.stop_times.trips)
    if (!trip.rows.empty() && !strictly_increasing_sequences(trip.rows) &&
        without_distance.contains(trip.trip_id))
      examined_trips.push_back(&trip);
  // Returning here also skips building every lookup below.
  if (examined_trips.empty()) return;

  // Trip to shape_id. A later trips.txt record with the same trip_id overwrites an earlier one,
  // and index 0 or indexes past the pool are skipped.
  absl::flat_hash_map<std::string_view, std::string_view> trip_shapes;
  const auto& pool = records.trip_intern.shape_id_pool;
  for (const auto& trip : records.trips)
    if (trip.shape_id_idx != 0 && trip.shape_id_idx < pool.size())
      trip_shapes.insert_or_assign(trip.trip_id, pool[trip.shape_id_idx]);
  absl::flat_hash_map<std::string_view, std::string_view> names;  // filled at the first finding
  // Stop names are loaded on the first call; a stop without a name is shown by its stop_id.
  const auto name_of = [&](std::string_view stop_id) {
    if (names.empty())
      for (const auto& stop : records.stops)
        if (stop.stop_name) names.insert_or_assign(stop.stop_id, *stop.stop_name);
    const auto name = names.find(stop_id);
    return name == names.end() ? stop_id : name->second;
  };
  const auto& measured = input.measured_shapes;

  // Cumulative distances are computed once per shape and reused by every trip on that shape.
  absl::flat_hash_map<std::string_view, std::vector<double>> cum_cache;
  absl::flat_hash_set<StopShape> examined;
  absl::flat_hash_set<StopShape> ambiguous;
  absl::btree_map<std::string_view, Candidate> best;  // emitted in stop_id order
  for (const TripRows* examined_trip : examined_trips) {
    const TripRows& trip = *examined_trip;
    const auto shape_it = trip_shapes.find(trip.trip_id);
    if (shape_it == trip_shapes.end()) continue;
    const std::string_view shape_id = shape_it->second;
    const auto points_it = input.shapes.shape_points.find(shape_id);
    if (points_it == input.shapes.shape_points.end() || points_it->second.size() < 2) continue;
    const Points& points = points_it->second;
    auto cum_it = cum_cache.find(shape_id);
    if (cum_it == cum_cache.end())
      cum_it = cum_cache.emplace(shape_id, cumulative_km(points)).first;
    // One longitude scale for the whole shape, taken at its first point. For example, latitude 41°
    // gives cos ≈ 0.755, so kx ≈ 83.8 km per degree.
    const double c =
        std::max(std::cos(points[0].first * gtfs_platform::kRadiansPerDegree), kMinCosine);
    const double kx = c * kKmPerDegree;
    // The 150 m margin in longitude degrees at that scale, for example 0.15 / 83.8 ≈ 0.00179°.
    const double lon_margin = kNearKm / kx;
    const auto box_it = input.shapes.shape_bbox.find(shape_id);
    for (const auto& row : trip.rows) {
      const std::string_view stop_id = input.stop_times.stop_id_of(row.stop_idx);
      const StopShape pair{shape_id, stop_id};
      // A pair already measured on an earlier trip of the same shape is skipped; insert returns
      // false on a repeat.
      if (ambiguous.contains(pair) || !examined.insert(pair).second) continue;
      const auto& position = measured.stop_coords[measured.slot_of(row.stop_idx)];
      // Stops without measured coordinates cannot be placed and are skipped.
      if (!position) continue;
      const auto [lat, lon] = *position;
      // A stop farther than the margin outside the shape's box cannot be within 150 m of any
      // segment, so the projection is skipped; shapes with no box go straight to projection.
      if (box_it != input.shapes.shape_bbox.end()) {
        const auto& box = box_it->second;
        if (lat > box.max_lat + kLatMargin || lon > box.max_lon + lon_margin ||
            lat < box.min_lat - kLatMargin || lon < box.min_lon - lon_margin)
          continue;
      }
      const std::size_t stretches = near_stretches(lat, lon, points, cum_it->second, kx);
      if (stretches < 2) continue;
      ambiguous.insert(pair);
      // Per stop, the lowest (row, shape_id) wins. For example, a held row 50 on shape "B" is
      // replaced by row 30 on any shape, and is kept against row 50 on shape "C".
      const auto held = best.find(stop_id);
      if (held != best.end() && std::pair(std::uint64_t{row.row}, shape_id) >=
                                    std::pair(held->second.row, held->second.shape_id))
        continue;
      const std::string id(stop_id);
      Finding f{.code = "SHP_022",
                .entity_type = gtfs_core::EntityType::Stop,
                .entity_id = id,
                .scope_key = id,
                .file = "stop_times.txt",
                .line = row.row,
                .field = "stop_id",
                .observed = id};
      f.message = fmt::format(
          "'{}' (kod: '{}') durağı '{}' güzergah şeklinin {} ayrı bölümüne yakın — "
          "shape_dist_traveled eksikken hangi bölümle eşleşeceği belirsiz.",
          name_of(stop_id), stop_id, shape_id, stretches);
      f.remediation =
          "stop_times'a shape_dist_traveled ekleyerek durağın şekil üzerindeki konumunu "
          "açıkça belirtin.";
      auto notice = k6_notice(counter, std::move(f));
      notice.details = gtfs_core::notice::Details{{"shape_id", std::string(shape_id)}};
      best.insert_or_assign(stop_id, Candidate{row.row, shape_id, std::move(notice)});
    }
  }
  // The btree_map yields stop_ids in ascending order, so output does not depend on trip order.
  for (auto& [stop_id, candidate] : best) notices.push_back(std::move(candidate.notice));
}

}  // namespace gtfs_pipeline::k6_analytics

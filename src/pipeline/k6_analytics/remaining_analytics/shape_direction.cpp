// SHP_016: shapes drawn against the direction of travel of every trip that uses them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// Distances use a flat local approximation, with a fixed number of kilometres per degree of
// latitude.
constexpr double kKmPerDegree = 111.0;
constexpr double kMinCosine = 0.001;
constexpr double kDegenerateSegmentKm2 = 1e-12;
constexpr double kMinShapeKm = 0.1;
constexpr double kClosedEndsKm = 1.0;
constexpr double kClosedEndsShare = 0.1;
constexpr double kHeadShare = 0.1;
constexpr double kTooFarToJudgeKm = 0.5;
constexpr double kHeadSlackKm = 0.05;
constexpr double kReversedShare = 0.5;
constexpr double kMetresPerKm = 1000.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Holds the trip whose first stop projects earliest along a shape, together with that position and
// the shape's length.
struct Suspect {
  std::string_view label = {};
  std::string_view trip_id = {};
  std::string_view first_stop = {};
  double position_km = kInfinity;
  double length_km = 0;
};

// Where a point falls on a shape: its squared distance to the nearest point
// of the shape and the position there, and the squared distance to the head.
struct Nearest {
  double best = kInfinity;
  double position_km = 0;
  double head = kInfinity;
};

Nearest nearest_on_shape(const std::vector<LatLon>& points, const std::vector<double>& cum,
                         double length, const LatLon& at) {
  const auto [lat, lon] = at;
  // A degree of longitude shrinks by cos(latitude), and kMinCosine keeps the scale above zero near
  // the poles. For example, at 60° the cosine is 0.5, giving 55.5 km per degree.
  const double kx =
      std::max(std::cos(lat * gtfs_platform::kRadiansPerDegree), kMinCosine) * kKmPerDegree;
  Nearest nearest;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Both ends of the segment are placed in km relative to `at`, so `at` is the origin and the
    // segment runs from (ax, ay) to (ax + dx, ay + dy).
    const double ax = (points[i - 1].second - lon) * kx;
    const double ay = (points[i - 1].first - lat) * kKmPerDegree;
    const double dx = (points[i].second - lon) * kx - ax;
    const double dy = (points[i].first - lat) * kKmPerDegree - ay;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    // t projects the origin onto the segment, clamped to the segment. Segments with a squared
    // length under 1e-12 km² keep t = 0 instead of dividing by almost nothing.
    if (!(len2 < kDegenerateSegmentKm2)) t = std::clamp((-ay * dy - ax * dx) / len2, 0.0, 1.0);
    const double px = ax + t * dx;
    const double py = ay + t * dy;
    const double d2 = px * px + py * py;
    // The position is interpolated from the cumulative km at the segment's ends. For example, ends
    // at 2.0 and 3.0 km with t = 0.25 give 2.25 km.
    const double s = cum[i - 1] + t * (cum[i] - cum[i - 1]);
    // The strict comparison keeps the earliest segment when two are equally near.
    if (d2 < nearest.best) {
      nearest.best = d2;
      nearest.position_km = s;
    }
    // head only counts projections lying in the first tenth of the shape's length, and it stays
    // infinite when none do.
    if (s < kHeadShare * length && d2 < nearest.head) nearest.head = d2;
  }
  return nearest;
}

}  // namespace

std::optional<ShapeAlong> measure_along(const JobInput& input, std::string_view shape_id) {
  const MeasuredShape* shape = input.measured_shapes.find(shape_id);
  if (shape == nullptr) return std::nullopt;
  // ends_km is the straight distance between the shape's first and last points.
  return ShapeAlong{.shape = shape,
                    .ends_km = great_circle_km(shape->points->front(), shape->points->back())};
}

const ShapeAlong* shape_along(ShapeTravel& travel, const JobInput& input,
                              std::string_view shape_id) {
  // Misses are cached as well, so an unmeasured shape_id is looked up only once.
  auto [it, inserted] = travel.shapes.try_emplace(shape_id);
  if (inserted) it->second = measure_along(input, shape_id);
  return it->second ? &*it->second : nullptr;
}

void check_reversed_shapes(RemainingJob& job, ShapeTravel& travel) {
  const auto& maps = job.maps;
  if (maps.trips_by_id.empty()) return;
  TextSet consistent;
  // Keeping suspects in a btree_map makes the notices come out in shape_id order.
  absl::btree_map<std::string_view, Suspect> suspects;
  absl::flat_hash_map<std::pair<const std::vector<LatLon>*, std::uint32_t>, Nearest>
      nearest_by_shape_stop;
  for (const TripRows* trip : maps.trips_by_id) {
    const auto shape = maps.shape_of(*trip);
    if (!shape) continue;
    const std::string_view shape_id = *shape;
    const ShapeAlong* along = shape_along(travel, job.in, shape_id);
    if (along == nullptr) continue;
    const auto& points = *along->shape->points;
    const auto& cum = along->shape->measures.cum_km;
    const double length = cum.back();
    if (length <= kMinShapeKm || trip->rows.empty()) continue;
    const double ends = along->ends_km;
    // Nearly closed shapes are skipped. For a 20 km shape, ends 0.5 km apart are under both 1 km
    // and 2 km, so it is skipped; ends 1.5 km apart are not under 1 km, so it is checked.
    if (ends < kClosedEndsKm && ends < kClosedEndsShare * length) continue;
    const auto first_stop = job.in.stop_times.stop_id_of(trip->rows.front().stop_idx);
    const LatLon* at = maps.coords_of_row(trip->rows.front().stop_idx);
    if (at == nullptr) continue;
    // Trips of one shape mostly start at the same stop: project it once.
    auto [cached, first_time] = nearest_by_shape_stop.try_emplace(
        std::pair(&points, stop_key(job.in.stop_times, trip->rows.front().stop_idx)));
    if (first_time) cached->second = nearest_on_shape(points, cum, length, *at);
    const double best = cached->second.best;
    const double best_position = cached->second.position_km;
    const double head = cached->second.head;
    const double dmin = std::sqrt(best);
    // A trip clears its shape when its first stop lies more than 0.5 km from the shape, or when
    // the nearest point in the head is within 50 m of the nearest point overall; one such trip
    // clears the shape below whatever the others show.
    if (dmin > kTooFarToJudgeKm || (std::isfinite(head) && std::sqrt(head) - dmin < kHeadSlackKm)) {
      consistent.insert(shape_id);
      continue;
    }
    // A new suspect starts at an infinite position, so the first trip always replaces it, and
    // later trips replace it only by projecting earlier along the shape.
    auto [it, inserted] = suspects.try_emplace(shape_id, Suspect{.length_km = length});
    if (it->second.position_km > best_position) {
      it->second.position_km = best_position;
      it->second.label = route_or_trip(maps, trip->trip_id);
      it->second.trip_id = trip->trip_id;
      it->second.first_stop = first_stop;
    }
  }
  for (const auto& [shape_id, suspect] : suspects) {
    if (consistent.contains(shape_id)) continue;
    // A shape is reported only when even the earliest first stop lies past half its length. For
    // example, with a 10 km shape, 6.2 km is reported and 4.8 km is not.
    if (!(std::isfinite(suspect.position_km) &&
          suspect.position_km > kReversedShare * suspect.length_km))
      continue;
    // The shape is recorded in the shared travel state as well as reported.
    travel.reversed_shapes.insert(shape_id);
    job.emit(
        Finding{.code = "SHP_016",
                .entity_type = gtfs_core::EntityType::Shape,
                .entity_id = std::string(shape_id),
                .scope_key = std::string(shape_id),
                .file = "trips.txt",
                .field = "shape_id",
                .observed = std::string(shape_id),
                .message = fmt::format("'{}' hattının '{}' güzergahı ters yönde çizilmiş — bu "
                                       "shape'i kullanan tüm seferlerin "
                                       "ilk durağı shape'in başından değil sonuna yakın projekte "
                                       "oluyor (en yakını {:.0f}m / "
                                       "{:.0f}m).",
                                       suspect.label, shape_id, suspect.position_km * kMetresPerKm,
                                       suspect.length_km * kMetresPerKm),
                .remediation =
                    "shape_pt_sequence sırasını tersine çevirin veya bu yön için ayrı bir shape_id "
                    "tanımlayın."},
        gtfs_core::notice::Details{{"first_stop", std::string(suspect.first_stop)},
                                   {"trip_id", std::string(suspect.trip_id)}});
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining

// GEO_007, GEO_009, SHP_024, SHP_025: shape jumps, and stops against the shapes that serve them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/haversine.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// Kilometres per degree of latitude in the local flat projection; a degree of longitude is this
// times the cosine of latitude (see km_per_degree_lon), and the box margins below divide the
// threshold by it.
constexpr double kKmPerDegree = 111.0;
constexpr double kMinCosine = 0.001;
// A segment whose squared planar length is below this is treated as its start point, so the
// projection below never divides by a near-zero length.
constexpr double kDegenerateSegmentKm2 = 1e-12;

}  // namespace

// Same search without a block index and with the hint at its default, so every segment is scanned
// in order.
double seg_min_dist_km(std::span<const LatLon> points, double lat, double lon, double kx,
                       double e) {
  return seg_min_dist_km(points, {}, lat, lon, kx, e);
}

// Shifts the shape into a plane centred on the stop (x = Δlon·kx, y = Δlat·111), finds the nearest
// point of each segment there, then returns the haversine distance to that point; the plane only
// picks the point. `e` is a squared planar distance in km²: the first segment found within it ends
// the search with 0. An empty shape gives infinity and a one-point shape the haversine distance to
// that point.
double seg_min_dist_km(std::span<const LatLon> points, std::span<const SegmentBlock> blocks,
                       double lat, double lon, double kx, double e, std::size_t hint) {
  if (points.empty()) return std::numeric_limits<double>::infinity();
  if (points.size() == 1)
    return gtfs_platform::haversine_km(lat, lon, points[0].first, points[0].second);
  // The first of the nearest points of segments [first, last) and of those
  // searched before: `best` squared, in the plane, on segment `best_k`
  // (kNoSegment before the first), so blocks may be searched in any order.
  // A segment within the early-exit bound answers 0 whatever the others hold
  // (`best` only falls): the search stops there and returns true.
  constexpr std::size_t kNoSegment = std::numeric_limits<std::size_t>::max();
  std::size_t best_k = kNoSegment;
  const auto search = [&](std::size_t first, std::size_t last, double& best, LatLon& nearest) {
    for (std::size_t k = first; k < last; ++k) {
      const auto& a = points[k];
      const auto& b = points[k + 1];
      // Offsets from the stop, so the stop is the origin and x² + y² is the squared planar
      // distance.
      const double xa = (a.second - lon) * kx;
      const double ya = (a.first - lat) * kKmPerDegree;
      const double dx = (b.second - lon) * kx - xa;
      const double dy = (b.first - lat) * kKmPerDegree - ya;
      const double l2 = dx * dx + dy * dy;
      double x = xa;
      double y = ya;
      LatLon candidate = a;
      if (l2 >= kDegenerateSegmentKm2) {
        // Clamped projection of the origin onto the segment: with a at (−1, 1) and dx = 2, dy = 0,
        // l2 = 4 and t = (1·2 − 1·0)/4 = 0.5, giving the point (0, 1) and q = 1.
        const double t = std::clamp((-xa * dx - ya * dy) / l2, 0.0, 1.0);
        x = xa + t * dx;
        y = ya + t * dy;
        // The same t interpolates the degrees because the plane scales each axis linearly, so
        // `candidate` is the geographic point behind (x, y).
        candidate = {a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
      }
      const double q = x * x + y * y;
      // Returns true with no candidate recorded; the caller turns that into a distance of 0, which
      // every threshold check reads as near.
      if (e >= q) return true;
      if (q < best || (q == best && best_k != kNoSegment && k < best_k)) {
        best = q;
        nearest = candidate;
        best_k = k;
      }
    }
    return false;
  };
  // A shape of n points has n − 1 segments; segment k joins points k and k + 1.
  const std::size_t segments = points.size() - 1;
  double best = std::numeric_limits<double>::infinity();
  LatLon nearest = points[0];
  // The segments next to the hint first; searching them again below changes
  // nothing (the same distance on the same segment is no nearer).
  if (hint < segments) {
    // With reach R, hint h covers segments h − R through h + R, clipped to 0 and to the last
    // segment.
    const std::size_t first = hint >= kSegmentHintReach ? hint - kSegmentHintReach : 0;
    if (search(first, std::min(segments, hint + kSegmentHintReach + 1), best, nearest))
      return 0.0;
  }
  // The block index is used only when it holds exactly ceil(segments / kSegmentsPerBlock) blocks,
  // as built for this shape (if that constant were 4, 10 segments would need (10 + 3) / 4 = 3
  // blocks); any other count, or none, falls back to the full linear scan.
  if (blocks.size() != (segments + kSegmentsPerBlock - 1) / kSegmentsPerBlock || blocks.empty()) {
    if (search(0, segments, best, nearest)) return 0.0;
  } else if (search_blocks(
                 blocks, segments, lat, lon, std::fabs(kx), kKmPerDegree,
                 [&](std::size_t first, std::size_t last) {
                   // search_blocks gets the segment ranges to scan through this callback and the
                   // current best distance in km through the next one; a true from either path
                   // ends with 0.
                   return search(first, last, best, nearest);
                 },
                 [&] { return std::sqrt(best); })) {
    return 0.0;
  }
  // Great-circle distance to the planar-nearest point found over all searched segments.
  return gtfs_platform::haversine_km(lat, lon, nearest.first, nearest.second);
}

}  // namespace gtfs_pipeline::k6_analytics

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// GEO_007 fires only for steps over three times the shape's jump threshold: a 5 km threshold gives
// a 15 km limit.
constexpr double kCriticalJumpFactor = 3.0;
constexpr double kMetresPerKm = 1000.0;
// Early-exit bound as a share of the squared threshold: for t = 0.1 km it is 0.0098 km², so a
// segment within about 0.099 km ends the search as near.
constexpr double kEarlyExitShare = 0.98;
// SHP_025 allows 0.1 % over the shape's largest distance: a largest value of 12.0 lets trips reach
// 12.012.
constexpr double kLengthTolerance = 1.001;
// Consecutive sorted shape points whose distances differ by less than this are treated as one
// place, avoiding division by a near-zero span.
constexpr double kSameShapeDistance = 1e-9;
// Stops whose distances to their shapes one task of the pool measures.
constexpr std::size_t kStopsPerRun = 256;

double km_per_degree_lon(double lat) {
  return kKmPerDegree * std::max(std::cos(lat * gtfs_platform::kRadiansPerDegree), kMinCosine);
}

// Per stop (by stop key), the earliest departure, to the minute, of a shape's
// trips at their first visit of the stop; later visits of a trip do not count.
using FirstVisitMinutes = absl::flat_hash_map<std::uint32_t, std::uint32_t>;

// A `visited` set, cleared per trip, lets only each trip's first row at a stop key count. The
// insert runs before the time test, so a first visit without a usable departure still marks the
// stop and that trip's later visits are ignored. Departures are rounded down to a multiple of
// kSecondsPerMinute and stay in seconds.
FirstVisitMinutes first_visit_minutes(const RemainingJob& job,
                                      const std::vector<std::string_view>& trips) {
  const auto& index = job.in.stop_times;
  FirstVisitMinutes best;
  absl::flat_hash_set<std::uint32_t> visited;
  for (const auto trip_id : trips) {
    const TripRows* rows = index.find(trip_id);
    // Trips without stop_times rows add nothing.
    if (rows == nullptr) continue;
    visited.clear();
    for (const auto& row : rows->rows) {
      const std::uint32_t key = stop_key(index, row.stop_idx);
      if (!visited.insert(key).second || !k2::stop_times::usable_time(row.departure)) continue;
      const std::uint32_t minute = row.departure - row.departure % kSecondsPerMinute;
      const auto [it, inserted] = best.try_emplace(key, minute);
      // Keeps the earliest minute across all of the shape's trips.
      if (!inserted && minute < it->second) it->second = minute;
    }
  }
  return best;
}

// True when any route text is in both sets; an empty set shares nothing.
bool shares_route(const TextSet& a, const TextSet& b) {
  for (const auto route : a)
    if (b.contains(route)) return true;
  return false;
}

}  // namespace

// Walks shapes in `shape_order` so findings come out in a fixed order, using the rail or non-rail
// jump threshold per shape; each step over the limit gives one finding naming its segment i→i+1.
void check_critical_shape_jumps(RemainingJob& job) {
  const auto& derived = job.in.derived;
  for (const auto& shape_id : derived.shape_order) {
    const auto it = derived.shapes.find(shape_id);
    if (it == derived.shapes.end()) continue;
    const double threshold = job.is_rail_shape(shape_id) ? job.in.config.max_shape_jump_km_rail
                                                         : job.in.config.max_shape_jump_km;
    const double limit = kCriticalJumpFactor * threshold;
    const auto& steps = it->second.segment_km;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const double s = steps[i];
      // Written as a negation so a NaN step is skipped too.
      if (!(s > limit)) continue;
      job.emit(Finding{
          .code = "GEO_007",
          .entity_type = gtfs_core::EntityType::Shape,
          .entity_id = shape_id,
          .scope_key = shape_id,
          .file = "shapes.txt",
          .field = "shape_pt_lat|shape_pt_lon",
          .observed = fmt::format("{:.2f} km (segment {}→{})", s, i, i + 1),
          .expected = fmt::format("≤ {:.0f} km", limit),
          .message =
              fmt::format("'{}' güzergahının {}→{}. segmentinde {:.2f}km kritik atlama (3× eşik).",
                          shape_id, i, i + 1, s),
          .remediation = "Eksik güzergah noktaları ekleyin veya koordinatları doğrulayın."});
    }
  }
}

// Groups trip ids and distinct routes by the shape pool place of each trip; shapes no trip names
// get no entry in either map, so a missing entry means "no trips".
ShapeUsage build_shape_usage(const RemainingJob& job) {
  const auto& records = job.in.records;
  const auto& shapes = records.trip_intern.shape_id_pool;
  const auto& routes = records.trip_intern.route_id_pool;
  // By the places of the trips' pools, which hold each text once (the empty
  // route_id at 0, where a place outside the pool reads too).
  std::vector<std::vector<std::string_view>> trips(shapes.size());
  std::vector<std::vector<std::uint32_t>> route_places(shapes.size());
  for (const auto& trip : records.trips) {
    // Place 0 is the empty shape_id; out-of-range places are dropped too.
    if (trip.shape_id_idx == 0 || trip.shape_id_idx >= shapes.size()) continue;
    trips[trip.shape_id_idx].push_back(trip.trip_id);
    route_places[trip.shape_id_idx].push_back(trip.route_id_idx < routes.size() ? trip.route_id_idx
                                                                                : 0);
  }
  ShapeUsage usage;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    if (trips[s].empty()) continue;
    auto& places = route_places[s];
    // Sort and unique drop repeated route places before they become texts, so each route enters
    // the set once.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    auto& shape_routes = usage.routes[shapes[s]];
    for (const auto place : places) shape_routes.insert(routes[place]);
    usage.trips.emplace(shapes[s], std::move(trips[s]));
  }
  return usage;
}

namespace {

// A stop's distance to one of the shapes of its trips, and that shape's threshold.
struct ShapeCandidate {
  // Distance in km; 0 also stands for an early exit of the segment search.
  std::string_view shape_id;
  double distance = 0;
  double threshold = 0;
  // A distance equal to the threshold counts as near.
  bool near() const { return threshold >= distance; }
};

// What the distance of a stop to a shape reads of the shape, looked up once per shape.
struct ShapeFacts {
  // All fields are looked up once per shape; a null `measured` leaves `blocks` empty (linear scan,
  // no hint), and a null `box` skips the box test.
  std::span<const LatLon> points;
  const MeasuredShape* measured = nullptr;
  std::span<const SegmentBlock> blocks;
  const ShapeBox* box = nullptr;
  double threshold = 0;
};

// Built once before the pool runs and only read by its tasks, with one entry per shape that has
// points.
TextMap<ShapeFacts> shape_facts(const RemainingJob& job) {
  const auto& shapes = job.in.shapes;
  TextMap<ShapeFacts> facts;
  facts.reserve(shapes.shape_points.size());
  for (const auto& [shape_id, points] : shapes.shape_points) {
    const auto box = shapes.shape_bbox.find(shape_id);
    const MeasuredShape* measured = job.in.measured_shapes.find(shape_id);
    facts.emplace(shape_id,
                  ShapeFacts{points, measured,
                             measured == nullptr ? std::span<const SegmentBlock>()
                                                 : std::span<const SegmentBlock>(
                                                       measured->measures.blocks),
                             box == shapes.shape_bbox.end() ? nullptr : &box->second,
                             job.stop_shape_threshold_km(shape_id)});
  }
  return facts;
}

// The candidates of a stop into `candidates`, when at least one of them is
// far; else none.
void far_shape_candidates(const RemainingJob& job, const TextMap<ShapeFacts>& facts,
                          std::uint32_t stop_idx, std::vector<ShapeCandidate>& candidates) {
  // Cleared first because the caller reuses one buffer for every stop of a run.
  candidates.clear();
  const auto shapes = job.in.stop_times.shapes_at(stop_idx);
  if (shapes.empty()) return;
  const LatLon* position = job.maps.coords_of_row(stop_idx);
  // A stop without coordinates yields no candidates.
  if (position == nullptr) return;
  const auto [lat, lon] = *position;
  const double kx = km_per_degree_lon(lat);
  for (const auto shape_id : shapes) {
    const auto shape = facts.find(shape_id);
    if (shape == facts.end()) continue;
    const double t = shape->second.threshold;
    const ShapeBox* box = shape->second.box;
    double distance = 0;
    // The threshold converted to degrees per axis widens the shape's box: t = 0.1 km gives about
    // 0.0009° of latitude.
    const double lat_margin = t / kKmPerDegree;
    const double lon_margin = t / kx;
    if (box != nullptr && (box->min_lat - lat_margin > lat || lat > box->max_lat + lat_margin ||
                           box->min_lon - lon_margin > lon || lon > box->max_lon + lon_margin)) {
      // Well outside the widened box, the distance to the box's nearest point replaces the segment
      // scan.
      distance = gtfs_platform::haversine_km(lat, lon, std::clamp(lat, box->min_lat, box->max_lat),
                                             std::clamp(lon, box->min_lon, box->max_lon));
    } else {
      // A stop lies mostly within the bound of the segment that it projects onto.
      std::size_t hint = kNoSegmentHint;
      // The segment the measured shape lists for this stop, when it lists one, seeds the search
      // window.
      if (const MeasuredShape* measured = shape->second.measured)
        if (const StopOnShape* on_shape =
                listed_stop(*measured, job.in.measured_shapes.slot_of(stop_idx)))
          hint = on_shape->segment;
      distance = seg_min_dist_km(shape->second.points, shape->second.blocks, lat, lon, kx,
                                 t * t * kEarlyExitShare, hint);
    }
    candidates.push_back(ShapeCandidate{shape_id, distance, t});
  }
  // Near candidates are kept only when some candidate is far, so the caller can excuse a far shape
  // by a near one on the same route; a stop whose shapes are all near ends with an empty list.
  if (std::all_of(candidates.begin(), candidates.end(),
                  [](const ShapeCandidate& c) { return c.near(); }))
    candidates.clear();
}

}  // namespace

// First measures, on the worker pool, each stop's candidate shapes in runs of kStopsPerRun stops,
// each task writing only its own stops' slots. Then, in stop order, reports each far shape unless
// another shape of the same stop is near and shares a route with it. A report may name the
// earliest first-visit departure of the shape's trips at that stop.
void check_stops_far_from_shapes(RemainingJob& job, const ShapeUsage& usage) {
  const auto& index = job.in.stop_times;
  const auto& maps = job.maps;
  // Without a source stop table there are no stop ids to walk.
  if (index.source == nullptr) return;
  // The distances of runs of stops on the pool; the findings follow in order.
  const auto& stop_ids = index.source->stop_intern;
  std::vector<std::vector<ShapeCandidate>> candidates_by_stop(stop_ids.size());
  // Rounds up: 600 stops give 3 runs covering 0–255, 256–511 and 512–599.
  const std::size_t runs = (stop_ids.size() + kStopsPerRun - 1) / kStopsPerRun;
  const TextMap<ShapeFacts> facts = shape_facts(job);
  gtfs_platform::worker_pool::for_each_index(runs, [&](std::size_t r) {
    const std::size_t last = std::min(stop_ids.size(), (r + 1) * kStopsPerRun);
    std::vector<ShapeCandidate> candidates;
    for (std::size_t i = r * kStopsPerRun; i < last; ++i) {
      far_shape_candidates(job, facts, static_cast<std::uint32_t>(i), candidates);
      // Copied because the buffer is reused for the next stop.
      if (!candidates.empty()) candidates_by_stop[i] = candidates;
    }
  });
  TextMap<FirstVisitMinutes> examples;  // per shape, made when a stop is first found far from it
  // Stops in the order of their first appearance in stop_times.txt.
  for (std::size_t i = 0; i < stop_ids.size(); ++i) {
    const std::string_view stop_id = stop_ids[i];
    const auto& candidates = candidates_by_stop[i];
    for (const auto& c : candidates) {
      // Near candidates are only there to excuse far ones.
      if (c.near()) continue;
      // With no route usage at all, and for a far shape that has no route set, no route excuse
      // applies.
      if (!usage.routes.empty()) {
        const auto own = usage.routes.find(c.shape_id);
        if (own != usage.routes.end()) {
          const bool excused =
              std::any_of(candidates.begin(), candidates.end(), [&](const ShapeCandidate& d) {
                if (d.shape_id == c.shape_id || !d.near()) return false;
                const auto other = usage.routes.find(d.shape_id);
                return other != usage.routes.end() && shares_route(own->second, other->second);
              });
          if (excused) continue;
        }
      }
      std::optional<std::uint32_t> example;
      if (const auto trips = usage.trips.find(c.shape_id); trips != usage.trips.end()) {
        // Computed on the first far stop of each shape and reused for the rest.
        auto [minutes, first] = examples.try_emplace(c.shape_id);
        if (first) minutes->second = first_visit_minutes(job, trips->second);
        const auto stop_idx = index.source->stop_index.find(std::string_view(stop_id));
        if (stop_idx != index.source->stop_index.end())
          if (const auto m = minutes->second.find(stop_idx->second); m != minutes->second.end())
            example = m->second;
      }
      const auto name = maps.name_by_stop.find(stop_id);
      // Falls back to the stop id when the stop has no name.
      const std::string_view stop_name = name == maps.name_by_stop.end() ? stop_id : name->second;
      std::string route_part;
      const auto label = maps.route_label_by_shape.find(c.shape_id);
      // The route label is used only when present and set; otherwise the message names the shape
      // id.
      if (label != maps.route_label_by_shape.end() && label->second) {
        std::string_view direction_text;
        const auto direction = maps.direction_by_shape.find(c.shape_id);
        if (direction != maps.direction_by_shape.end() && direction->second)
          direction_text = *direction->second == 0 ? " gidiş yönü" : " dönüş yönü";
        route_part = fmt::format("'{}' hattının{} güzergahından", *label->second, direction_text);
      } else {
        route_part = fmt::format("'{}' no'lu güzergahtan", c.shape_id);
      }
      const std::string example_text = example ? clock_hm(*example) : std::string();
      const std::string example_part =
          example ? fmt::format(", örn. {} kalkışlı sefer", example_text) : "";
      std::optional<std::uint64_t> line;
      if (const auto l = maps.line_by_stop.find(stop_id); l != maps.line_by_stop.end())
        line = l->second;
      // `shape_id` is always attached; `example_dep` only when an example departure was found.
      gtfs_core::notice::Details details{{"shape_id", std::string(c.shape_id)}};
      if (example) details.emplace("example_dep", example_text);
      job.emit(Finding{.code = "GEO_009",
                       .entity_type = gtfs_core::EntityType::Stop,
                       .entity_id = std::string(stop_id),
                       .scope_key = std::string(stop_id),
                       .file = "stops.txt",
                       .line = line,
                       .field = "stop_lat|stop_lon",
                       .observed = fmt::format("{:.1f}m (shape '{}')", c.distance * kMetresPerKm,
                                               c.shape_id),
                       .expected = fmt::format("≤ {:.0f}m", c.threshold * kMetresPerKm),
                       .message = fmt::format(
                           "'{}' kodlu '{}' durağı {} {:.1f}m uzakta{} (eşik: {:.0f}m).", stop_id,
                           stop_name, route_part, c.distance * kMetresPerKm, example_part,
                           c.threshold * kMetresPerKm),
                       .remediation = "Durak koordinatlarını veya güzergah noktalarını düzeltin."},
               std::move(details));
    }
  }
}

// Places each stop_times shape_dist_traveled on its shape by linear interpolation between the
// shape points bracketing that distance, and reports when the stop lies farther than the shape's
// threshold from that point. Each (stop key, shape place) pair is reported at most once.
void check_stop_distance_positions(RemainingJob& job) {
  const auto& records = job.in.records;
  const auto& maps = job.maps;
  using DistancePoint = std::tuple<double, double, double>;  // distance, latitude, longitude
  TextMap<std::vector<DistancePoint>> by_shape;
  for (const auto& point : records.shapes) {
    if (std::isnan(point.shape_dist_traveled) || std::isnan(point.shape_pt_lat) ||
        std::isnan(point.shape_pt_lon))
      continue;
    // A shape point whose index falls outside the id table is grouped under the empty id, which
    // trips skip below.
    const std::string_view shape_id = point.shape_index < records.shape_ids.size()
                                          ? std::string_view(records.shape_ids[point.shape_index])
                                          : std::string_view();
    by_shape[shape_id].emplace_back(point.shape_dist_traveled, point.shape_pt_lat,
                                    point.shape_pt_lon);
  }
  for (auto& [shape_id, list] : by_shape)
    std::stable_sort(list.begin(), list.end(), [](const DistancePoint& a, const DistancePoint& b) {
      return std::get<0>(a) < std::get<0>(b);
    });

  // (stop, shape index) pairs already reported.
  absl::flat_hash_set<std::pair<std::uint32_t, std::uint32_t>> reported;
  for (const auto& trip : records.trips) {
    const auto shape_id = trip_shape_id(records, trip);
    if (shape_id.empty()) continue;
    const auto shape = by_shape.find(shape_id);
    // Interpolation needs at least two points.
    if (shape == by_shape.end() || shape->second.size() < 2) continue;
    const TripRows* rows = job.in.stop_times.find(trip.trip_id);
    if (rows == nullptr) continue;
    const auto& list = shape->second;
    const double t = job.stop_shape_threshold_km(shape_id);
    for (const auto& row : rows->rows) {
      if (std::isnan(row.shape_dist_traveled)) continue;
      const double d = row.shape_dist_traveled;
      const std::pair<std::uint32_t, std::uint32_t> key{stop_key(job.in.stop_times, row.stop_idx),
                                                        trip.shape_id_idx};
      if (reported.contains(key)) continue;
      const LatLon* position = maps.coords_of_row(row.stop_idx);
      if (position == nullptr) continue;
      // First point whose distance exceeds d: with distances 0, 100 and 250 and d = 175, k = 2 and
      // f = (175 − 100) / 150 = 0.5, the midpoint of points 1 and 2.
      const std::size_t k =
          static_cast<std::size_t>(std::upper_bound(list.begin(), list.end(), d,
                                                    [](double value, const DistancePoint& p) {
                                                      return value < std::get<0>(p);
                                                    }) -
                                   list.begin());
      LatLon at;
      // Distances before the first point or beyond the last clamp to that end point.
      if (k == 0) {
        at = {std::get<1>(list.front()), std::get<2>(list.front())};
      } else if (k == list.size()) {
        at = {std::get<1>(list.back()), std::get<2>(list.back())};
      } else {
        const auto& [da, lata, lona] = list[k - 1];
        const auto& [db, latb, lonb] = list[k];
        if (std::fabs(db - da) < kSameShapeDistance) {
          at = {lata, lona};
        } else {
          const double f = (d - da) / (db - da);
          at = {lata + f * (latb - lata), lona + f * (lonb - lona)};
        }
      }
      const double gap = great_circle_km(*position, at);
      // Skips gaps at or under the threshold, and NaN gaps.
      if (!(gap > t)) continue;
      // Only reported pairs are stored, so a pair within the threshold on one trip can still be
      // reported by a later trip of the same shape with another distance.
      reported.insert(key);
      const auto stop_id = job.in.stop_times.stop_id_of(row.stop_idx);
      const auto name = maps.name_by_stop.find(stop_id);
      const std::string_view stop_name = name == maps.name_by_stop.end() ? stop_id : name->second;
      job.emit(Finding{
          .code = "SHP_024",
          .entity_type = gtfs_core::EntityType::Stop,
          .entity_id = std::string(stop_id),
          .scope_key = std::string(stop_id),
          .file = "stop_times.txt",
          .line = row.row,
          .field = "shape_dist_traveled",
          .observed =
              fmt::format("{:.1f}m shape '{}'daki sdt={:.3f}", gap * kMetresPerKm, shape_id, d),
          .expected = fmt::format("≤ {:.0f}m", t * kMetresPerKm),
          .message =
              fmt::format("'{}' durağı (shape_dist_traveled={:.3f}) shape_dist_traveled konumundan "
                          "{:.1f}m uzakta (eşik: {:.0f}m).",
                          stop_name, d, gap * kMetresPerKm, t * kMetresPerKm),
          .remediation = "stop_times.txt'deki shape_dist_traveled değerini ya da stop "
                         "koordinatlarını düzeltin."});
    }
  }
}

// Reports a trip whose largest stop_times shape_dist_traveled passes its shape's largest point
// distance by more than the tolerance, checked only for shapes where every point has a distance.
void check_distances_beyond_shape(RemainingJob& job) {
  const auto& records = job.in.records;
  // By shape place (trips name no empty shape_id): the points, those with a
  // distance, and the largest distance (at least 0) when there is one.
  struct Counts {
    std::uint32_t points = 0;
    std::uint32_t with_distance = 0;
    // Starts at 0, so a shape whose distances are all negative keeps a limit of 0.
    double largest = 0.0;
  };
  std::vector<Counts> counts(records.shape_ids.size());
  for (const auto& point : records.shapes) {
    const std::uint32_t place = shape_place(records, point.shape_index);
    if (place == 0) continue;
    auto& c = counts[place];
    ++c.points;
    if (!std::isnan(point.shape_dist_traveled)) {
      ++c.with_distance;
      c.largest = std::max(c.largest, point.shape_dist_traveled);
    }
  }
  const TextMap<std::uint32_t> places = shape_places(records);
  for (const auto& trip : records.trips) {
    const auto shape_id = trip_shape_id(records, trip);
    if (shape_id.empty()) continue;
    const auto place = places.find(shape_id);
    if (place == places.end()) continue;
    const Counts& c = counts[place->second];
    // Shapes with any point lacking a distance, or with no points, are not checked.
    if (c.points != c.with_distance || c.with_distance == 0) continue;
    const TripRows* rows = job.in.stop_times.find(trip.trip_id);
    if (rows == nullptr) continue;
    // Stays −infinity when no row has a distance, which the finiteness test below skips.
    double m = -std::numeric_limits<double>::infinity();
    for (const auto& row : rows->rows)
      if (!std::isnan(row.shape_dist_traveled))
        m = std::max(m, static_cast<double>(row.shape_dist_traveled));
    const double limit = c.largest;
    // With a largest shape distance of 12.0 the limit is 12.012: a trip reaching 12.5 is reported,
    // 12.01 is not.
    if (!(std::isfinite(m) && m > limit * kLengthTolerance)) continue;
    job.emit(Finding{.code = "SHP_025",
                     .entity_type = gtfs_core::EntityType::Trip,
                     .entity_id = trip.trip_id,
                     .scope_key = trip.trip_id,
                     .file = "stop_times.txt",
                     .field = "shape_dist_traveled",
                     .observed = fmt::format("{:.3f}", m),
                     .expected = fmt::format("≤ {:.3f}", limit),
                     .message = fmt::format(
                         "'{}' hattının seferinde stop_times shape_dist_traveled ({:.3f}) şeklin "
                         "maksimum değerini ({:.3f}) aşıyor.",
                         route_or_trip(job.maps, trip.trip_id), m, limit),
                     .remediation = "stop_times.txt'deki shape_dist_traveled değerlerini "
                                    "shapes.txt ölçeğiyle eşleştirin."});
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining

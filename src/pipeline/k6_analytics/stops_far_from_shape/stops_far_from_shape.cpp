#include "pipeline/k6_analytics/stops_far_from_shape/stops_far_from_shape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shape_measures.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/haversine.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

constexpr double kMetresPerDegree = 111'320.0;
constexpr double kMetresPerKm = 1000.0;
constexpr double kDegenerateSegmentM2 = 1e-6;
constexpr std::size_t kListedStops = 25;
constexpr double kFar = std::numeric_limits<double>::max();

using Points = std::vector<std::pair<double, double>>;

double great_circle_m(double lat1, double lon1, double lat2, double lon2) {
  return gtfs_platform::haversine_km(lat1, lon1, lat2, lon2) * kMetresPerKm;
}

// A stop's position and the cosine of its latitude, computed once per stop.
struct StopPlace {
  double lat = 0;
  double lon = 0;
  double cosine = 0;
};

// Whether a stop lies farther than threshold_m from a shape's line. The
// line is searched only until a segment within the threshold turns up, first
// next to segment `hint` (when it is one of the line's), then only in the
// blocks (when the shape has them) whose box comes that near: one segment
// within settles it wherever it lies.
bool farther_than(const StopPlace& stop, const Points& points,
                  std::span<const SegmentBlock> blocks, const ShapeBox* box, double threshold_m,
                  std::size_t hint) {
  const double lat = stop.lat;
  const double lon = stop.lon;
  const double c = stop.cosine;
  if (box != nullptr) {
    const double threshold_deg = threshold_m / kMetresPerDegree;
    const double lon_margin = threshold_m / (c * kMetresPerDegree);
    if (box->min_lat - threshold_deg > lat || lat > box->max_lat + threshold_deg ||
        box->min_lon - lon_margin > lon || lon > box->max_lon + lon_margin) {
      // Far outside the widened box: the nearest box point is close enough.
      const double clamped_lat = std::clamp(lat, box->min_lat, box->max_lat);
      const double clamped_lon = std::clamp(lon, box->min_lon, box->max_lon);
      return great_circle_m(lat, lon, clamped_lat, clamped_lon) > threshold_m;
    }
  }
  if (points.empty()) return kFar > threshold_m;
  if (points.size() == 1)
    return great_circle_m(lat, lon, points[0].first, points[0].second) > threshold_m;
  const auto x_of = [&](std::size_t k) { return c * (points[k].second - lon) * kMetresPerDegree; };
  const auto y_of = [&](std::size_t k) { return (points[k].first - lat) * kMetresPerDegree; };
  double best = kFar;
  // Segments [first, last): true when one lies within the threshold.
  const auto any_within = [&](std::size_t first, std::size_t last) {
    double xa = x_of(first);
    double ya = y_of(first);
    for (std::size_t i = first + 1; i <= last; ++i) {
      const double xb = x_of(i);
      const double yb = y_of(i);
      const double dx = xb - xa;
      const double dy = yb - ya;
      const double l2 = dx * dx + dy * dy;
      double d2 = 0;
      if (l2 < kDegenerateSegmentM2) {
        d2 = xa * xa + ya * ya;
      } else {
        const double t = std::clamp((-ya * dy - xa * dx) / l2, 0.0, 1.0);
        const double px = xa + t * dx;
        const double py = ya + t * dy;
        d2 = px * px + py * py;
      }
      const double d = std::sqrt(d2);
      if (d <= threshold_m) return true;
      if (d < best) best = d;  // a NaN distance never wins
      xa = xb;
      ya = yb;
    }
    return false;
  };
  const std::size_t segments = points.size() - 1;
  if (hint < segments) {
    const std::size_t first = hint >= kSegmentHintReach ? hint - kSegmentHintReach : 0;
    if (any_within(first, std::min(segments, hint + kSegmentHintReach + 1))) return false;
  }
  if (blocks.empty()) return !any_within(0, segments) && best > threshold_m;
  const double kx = std::fabs(c) * kMetresPerDegree;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (block_distance_floor(blocks[b], lat, lon, kx, kMetresPerDegree) > threshold_m) continue;
    const std::size_t first = b * kSegmentsPerBlock;
    if (any_within(first, std::min(first + kSegmentsPerBlock, segments))) return false;
  }
  return best > threshold_m;
}

}  // namespace

void check_shp012(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& records = input.records;
  const auto body = timing::Timer::start("K6::shp012::body");
  const auto threshold_of = [&](std::string_view shape_id) {
    return input.rail.shape_ids.contains(shape_id) ? input.config.stop_far_from_shape_m_rail
                                                   : input.config.stop_far_from_shape_m;
  };
  // Position of each stop of the stop-times index (the measured shapes' stop
  // positions); the last slot serves rows whose stop is outside the index.
  const auto& stop_coords = input.measured_shapes.stop_coords;
  const std::size_t stop_count = stop_coords.size() - 1;
  std::vector<std::optional<StopPlace>> place_by_stop(stop_coords.size());
  for (std::size_t i = 0; i < stop_coords.size(); ++i)
    if (const auto& position = stop_coords[i]) {
      const auto [lat, lon] = *position;
      place_by_stop[i] = StopPlace{lat, lon, std::cos(lat * gtfs_platform::kRadiansPerDegree)};
    }
  // The trips of each shape, in the order the shapes are first named.
  struct ShapeTrips {
    std::string_view shape_id;
    const std::vector<LatLon>* points = nullptr;
    std::vector<const TripRows*> trips;
    std::vector<std::string_view> far_stops;  // sorted, without repeats
  };
  std::vector<ShapeTrips> shapes;
  absl::flat_hash_map<std::string_view, std::size_t> shape_of;
  const auto& pool = records.trip_intern.shape_id_pool;
  for (const auto& trip : records.trips) {
    const std::string_view shape_id = k2::trips::pooled(pool, trip.shape_id_idx);
    if (shape_id.empty()) continue;
    const auto points = input.shapes.shape_points.find(shape_id);
    if (points == input.shapes.shape_points.end()) continue;
    const TripRows* rows = input.stop_times.find(trip.trip_id);
    if (rows == nullptr || rows->rows.empty()) continue;
    const auto [it, inserted] = shape_of.try_emplace(shape_id, shapes.size());
    if (inserted) {
      auto& shape = shapes.emplace_back();
      shape.shape_id = shape_id;
      shape.points = &points->second;
    }
    shapes[it->second].trips.push_back(rows);
  }
  // Each shape decides each of its stops once, on the pool.
  gtfs_platform::worker_pool::for_each_index(shapes.size(), [&](std::size_t s) {
    auto& shape = shapes[s];
    const double threshold = threshold_of(shape.shape_id);
    const auto box_it = input.shapes.shape_bbox.find(shape.shape_id);
    const ShapeBox* box = box_it == input.shapes.shape_bbox.end() ? nullptr : &box_it->second;
    const MeasuredShape* measured = input.measured_shapes.find(shape.shape_id);
    const std::span<const SegmentBlock> blocks =
        measured == nullptr ? std::span<const SegmentBlock>() : measured->measures.blocks;
    const auto judge = [&](std::uint32_t slot, std::size_t hint) {
      if (farther_than(*place_by_stop[slot], *shape.points, blocks, box, threshold, hint))
        shape.far_stops.push_back(input.stop_times.stop_id_of(slot));
    };
    if (measured != nullptr) {
      // The measured shape lists the same stops, with the segment each projects onto.
      for (const StopOnShape& stop : measured->stops) judge(stop.slot, stop.segment);
    } else {
      std::vector<std::uint32_t> slots;
      for (const TripRows* rows : shape.trips)
        for (const auto& row : rows->rows) {
          const auto slot =
              static_cast<std::uint32_t>(row.stop_idx < stop_count ? row.stop_idx : stop_count);
          if (place_by_stop[slot]) slots.push_back(slot);
        }
      std::sort(slots.begin(), slots.end());
      slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
      // Past the last segment: no hint.
      for (const auto slot : slots) judge(slot, shape.points->size());
    }
    std::sort(shape.far_stops.begin(), shape.far_stops.end());
    shape.far_stops.erase(std::unique(shape.far_stops.begin(), shape.far_stops.end()),
                          shape.far_stops.end());
  });

  // The notices follow shape_id order, the listed stops stop_id order.
  std::erase_if(shapes, [](const ShapeTrips& shape) { return shape.far_stops.empty(); });
  std::sort(shapes.begin(), shapes.end(), [](const ShapeTrips& a, const ShapeTrips& b) {
    return a.shape_id < b.shape_id;
  });
  for (const auto& shape : shapes) {
    const std::string_view shape_id = shape.shape_id;
    const auto& stops = shape.far_stops;
    const double threshold = threshold_of(shape_id);
    std::vector<std::string_view> listed;
    for (const auto stop_id : stops) {
      if (listed.size() == kListedStops) break;
      listed.push_back(stop_id);
    }
    const std::string id(shape_id);
    Finding f{.code = "SHP_012",
              .entity_type = gtfs_core::EntityType::Shape,
              .entity_id = id,
              .scope_key = id,
              .file = "shapes.txt",
              .field = "shape_pt_lat|shape_pt_lon"};
    f.observed = fmt::format("{} (>{:.0f}m)", stops.size(), threshold);
    f.message = fmt::format(
        "'{}' güzergah şekli {} duraktan >{:.0f}m uzakta — güzergah doğru "
        "çizilmemiş olabilir.",
        id, stops.size(), threshold);
    f.remediation = "shapes.txt noktalarını durak konumlarına yaklaştırın.";
    auto notice = k6_notice(counter, std::move(f));
    notice.details =
        gtfs_core::notice::Details{{"far_stops", fmt::format("{}", fmt::join(listed, ","))}};
    notices.push_back(std::move(notice));
  }
}

}  // namespace gtfs_pipeline::k6_analytics

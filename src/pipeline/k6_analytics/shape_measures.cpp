#include "pipeline/k6_analytics/shape_measures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gtfs_pipeline::k6_analytics {
namespace {

// Shapes of fewer segments are searched segment by segment.
constexpr std::size_t kMinBlockedSegments = 2 * kSegmentsPerBlock;
// Rounding of a measured segment point is a few ulps of the coordinates
// involved; the margin is this share of the farthest of them, plus a floor.
constexpr double kRelativeMargin = 1e-9;
constexpr double kAbsoluteMargin = 1e-12;
// The plane of a search around a point: kilometres per degree of latitude,
// and the smallest cosine of latitude that scales longitudes.
constexpr double kKmPerDegree = 111.0;
constexpr double kMinCosine = 0.001;
constexpr double kDegenerateSegmentKm2 = 1e-12;

// The nearest point of a shape found so far: its squared distance, its
// kilometres along the shape and its segment (kNoSegment before the first).
constexpr std::size_t kNoSegment = std::numeric_limits<std::size_t>::max();
struct NearestOnShape {
  double d2 = std::numeric_limits<double>::infinity();
  double km = 0.0;
  std::size_t segment = kNoSegment;

  // Whether segment k at d2 is nearer, or as near and earlier: blocks may be
  // searched in any order and the first of the nearest segments still wins.
  bool beaten_by(double d2_k, std::size_t k) const {
    return d2_k < d2 || (d2_k == d2 && segment != kNoSegment && k < segment);
  }
  ArcPosition position() const { return {km, segment == kNoSegment ? 0 : segment}; }
};

// Whether K5's lengths are those of these points' segments.
bool same_points(std::span<const LatLon> points, const k5_derived::ShapeSegments* measured) {
  return measured != nullptr && measured->sequenced && points.size() >= 2 &&
         measured->segment_km.size() + 1 == points.size();
}

}  // namespace

std::vector<SegmentBlock> segment_blocks(std::span<const LatLon> points) {
  std::vector<SegmentBlock> blocks;
  if (points.size() < kMinBlockedSegments + 1) return blocks;
  for (const auto& [lat, lon] : points)
    if (!std::isfinite(lat) || !std::isfinite(lon)) return blocks;
  const std::size_t segments = points.size() - 1;
  blocks.reserve((segments + kSegmentsPerBlock - 1) / kSegmentsPerBlock);
  for (std::size_t first = 0; first < segments; first += kSegmentsPerBlock) {
    const std::size_t last = std::min(first + kSegmentsPerBlock, segments);  // its last point
    SegmentBlock block{points[first].first, points[first].first, points[first].second,
                       points[first].second};
    for (std::size_t k = first + 1; k <= last; ++k) {
      block.min_lat = std::min(block.min_lat, points[k].first);
      block.max_lat = std::max(block.max_lat, points[k].first);
      block.min_lon = std::min(block.min_lon, points[k].second);
      block.max_lon = std::max(block.max_lon, points[k].second);
    }
    blocks.push_back(block);
  }
  return blocks;
}

double block_margin(const SegmentBlock& block, double lat, double lon, double kx, double ky) {
  const double reach_y = std::max(std::fabs(block.min_lat - lat), std::fabs(block.max_lat - lat));
  const double reach_x = std::max(std::fabs(block.min_lon - lon), std::fabs(block.max_lon - lon));
  const double reach = reach_y * ky + reach_x * kx;
  return kRelativeMargin * reach + kAbsoluteMargin;
}

double block_distance_floor(const SegmentBlock& block, double lat, double lon, double kx,
                            double ky) {
  return std::sqrt(block_gap_squared(block, lat, lon, kx, ky)) -
         block_margin(block, lat, lon, kx, ky);
}

double project_arc_km(std::span<const LatLon> polyline, std::span<const double> cum_km, double lat,
                      double lon) {
  return project_arc_km(polyline, cum_km, {}, lat, lon);
}

double project_arc_km(std::span<const LatLon> polyline, std::span<const double> cum_km,
                      std::span<const SegmentBlock> blocks, double lat, double lon) {
  return project_arc(polyline, cum_km, blocks, lat, lon).km;
}

ArcPosition project_arc(std::span<const LatLon> polyline, std::span<const double> cum_km,
                        std::span<const SegmentBlock> blocks, double lat, double lon) {
  double cosine = std::cos(lat * gtfs_platform::kRadiansPerDegree);
  if (!(cosine >= kMinCosine)) cosine = kMinCosine;  // NaN too
  const double c = cosine * kKmPerDegree;
  const std::size_t n = std::min(polyline.size(), cum_km.size());
  const std::size_t segments = n == 0 ? 0 : n - 1;
  // The first of the nearest segments of [first, last) and of those searched before.
  const auto search = [&](std::size_t first, std::size_t last, NearestOnShape& nearest) {
    if (first >= last) return;
    // Each point's place in the plane is worked out once: a segment's end is the next one's start.
    double y1 = (polyline[first].first - lat) * kKmPerDegree;
    double x1 = (polyline[first].second - lon) * c;
    for (std::size_t k = first; k < last; ++k) {
      const double y0 = y1;
      const double x0 = x1;
      y1 = (polyline[k + 1].first - lat) * kKmPerDegree;
      x1 = (polyline[k + 1].second - lon) * c;
      const double dy = y1 - y0;
      const double dx = x1 - x0;
      const double len2 = dx * dx + dy * dy;
      double t = len2 < kDegenerateSegmentKm2 ? 0.0 : (-y0 * dy - x0 * dx) / len2;
      t = std::clamp(t, 0.0, 1.0);
      const double py = y0 + t * dy;
      const double px = x0 + t * dx;
      const double d2 = py * py + px * px;
      if (nearest.beaten_by(d2, k)) {
        nearest.d2 = d2;
        nearest.km = cum_km[k] + t * (cum_km[k + 1] - cum_km[k]);
        nearest.segment = k;
      }
    }
  };
  NearestOnShape nearest;
  if (blocks.size() != (segments + kSegmentsPerBlock - 1) / kSegmentsPerBlock || blocks.empty()) {
    search(0, segments, nearest);
    return nearest.position();
  }
  search_blocks(
      blocks, segments, lat, lon, c, kKmPerDegree,
      [&](std::size_t first, std::size_t last) {
        search(first, last, nearest);
        return false;
      },
      [&] { return std::sqrt(nearest.d2); });
  return nearest.position();
}

const k5_derived::ShapeSegments* measured_shape(const k5_derived::DerivedData& derived,
                                                std::string_view shape_id) {
  const auto it = derived.shapes.find(shape_id);
  return it == derived.shapes.end() ? nullptr : &it->second;
}

double shape_length_km(std::span<const LatLon> points, const k5_derived::ShapeSegments* measured) {
  if (same_points(points, measured)) return measured->total_km;
  double length = 0;
  for_each_segment_km(points, [&](std::size_t, double km) { length += km; });
  return length;
}

ShapeMeasures measure_shape(std::span<const LatLon> points,
                            const k5_derived::ShapeSegments* measured) {
  ShapeMeasures measures;
  auto& cum = measures.cum_km;
  cum.assign(std::max<std::size_t>(points.size(), 1), 0.0);
  if (same_points(points, measured)) {
    for (std::size_t i = 1; i < points.size(); ++i)
      cum[i] = cum[i - 1] + measured->segment_km[i - 1];
  } else {
    for_each_segment_km(points, [&](std::size_t i, double km) { cum[i] = cum[i - 1] + km; });
  }
  measures.blocks = segment_blocks(points);
  return measures;
}

}  // namespace gtfs_pipeline::k6_analytics

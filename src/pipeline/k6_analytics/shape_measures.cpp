#include "pipeline/k6_analytics/shape_measures.hpp"

#include <algorithm>
#include <cmath>

namespace gtfs_pipeline::k6_analytics {
namespace {

// Shapes of fewer segments are searched segment by segment.
constexpr std::size_t kMinBlockedSegments = 4 * kSegmentsPerBlock;
// Rounding of a measured segment point is a few ulps of the coordinates
// involved; the margin is this share of the farthest of them, plus a floor.
constexpr double kRelativeMargin = 1e-9;
constexpr double kAbsoluteMargin = 1e-12;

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

double block_distance_floor(const SegmentBlock& block, double lat, double lon, double kx,
                            double ky) {
  const double gap_y = std::max({block.min_lat - lat, lat - block.max_lat, 0.0}) * ky;
  const double gap_x = std::max({block.min_lon - lon, lon - block.max_lon, 0.0}) * kx;
  const double reach_y = std::max(std::fabs(block.min_lat - lat), std::fabs(block.max_lat - lat));
  const double reach_x = std::max(std::fabs(block.min_lon - lon), std::fabs(block.max_lon - lon));
  const double reach = reach_y * ky + reach_x * kx;
  return std::sqrt(gap_x * gap_x + gap_y * gap_y) - (kRelativeMargin * reach + kAbsoluteMargin);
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

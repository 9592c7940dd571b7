#pragma once
// What several jobs measure along a shape's points, computed once per shape:
// the kilometres from the first point to each, and boxes around runs of its
// segments, so that a search for the segment nearest to a point passes over
// the runs that cannot hold it.
#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "pipeline/k5_derived/derived_data.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics {

// Segments per block: segment k joins points k and k + 1.
inline constexpr std::size_t kSegmentsPerBlock = 8;
// Blocks whose gaps a search keeps without taking memory from the heap.
inline constexpr std::size_t kInlineBlockGaps = 64;

struct SegmentBlock {
  double min_lat = 0;
  double max_lat = 0;
  double min_lon = 0;
  double max_lon = 0;
};

// Block b holds segments [b·kSegmentsPerBlock, (b + 1)·kSegmentsPerBlock) and
// its box every point of them. Empty when a point is not finite or the shape
// is too short for blocks to pay: search every segment then.
std::vector<SegmentBlock> segment_blocks(std::span<const LatLon> points);

// The squared distance from (lat, lon) to the block's box in the plane
// x = (lon' - lon)·kx, y = (lat' - lat)·ky (kx, ky >= 0).
inline double block_gap_squared(const SegmentBlock& block, double lat, double lon, double kx,
                                double ky) {
  const double gap_y = std::max({block.min_lat - lat, lat - block.max_lat, 0.0}) * ky;
  const double gap_x = std::max({block.min_lon - lon, lon - block.max_lon, 0.0}) * kx;
  return gap_x * gap_x + gap_y * gap_y;
}

// A margin above the rounding with which a search around (lat, lon) measures
// a segment within the block, in that plane.
double block_margin(const SegmentBlock& block, double lat, double lon, double kx, double ky);

// A lower bound of the distance from (lat, lon) to any point of the block in
// that plane, less the block's margin.
double block_distance_floor(const SegmentBlock& block, double lat, double lon, double kx,
                            double ky);

// Searches a shape's segments (`segments` of them) block by block: first the
// block whose box lies nearest to (lat, lon), then, in order, every other
// block whose floor is within reach(), the distance in that plane of the
// nearest point found so far (infinity before any). search(first, last)
// searches segments [first, last) and returns true to end the search, and so
// does search_blocks then. A search that keeps the first of equally near
// segments finds what a segment by segment search does.
template <typename Search, typename Reach>
bool search_blocks(std::span<const SegmentBlock> blocks, std::size_t segments, double lat,
                   double lon, double kx, double ky, Search&& search, Reach&& reach) {
  if (blocks.empty()) return false;
  // The gap to each block's box, and the box of them all.
  absl::InlinedVector<double, kInlineBlockGaps> gaps(blocks.size());
  SegmentBlock all = blocks.front();
  std::size_t closest = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const SegmentBlock& block = blocks[b];
    gaps[b] = block_gap_squared(block, lat, lon, kx, ky);
    if (gaps[b] < gaps[closest]) closest = b;
    all.min_lat = std::min(all.min_lat, block.min_lat);
    all.max_lat = std::max(all.max_lat, block.max_lat);
    all.min_lon = std::min(all.min_lon, block.min_lon);
    all.max_lon = std::max(all.max_lon, block.max_lon);
  }
  // Twice the margin of the box of all blocks exceeds every block's own by far
  // more than the rounding of a squared comparison: a block whose gap lies
  // beyond the bound by that slack has its floor beyond the bound, and only
  // the others have their floors worked out.
  const double slack = 2.0 * block_margin(all, lat, lon, kx, ky);
  double bound = reach();
  double beyond = (bound + slack) * (bound + slack);
  const auto search_block = [&](std::size_t b) {
    if (gaps[b] > beyond || block_distance_floor(blocks[b], lat, lon, kx, ky) > bound)
      return false;
    if (search(b * kSegmentsPerBlock, std::min((b + 1) * kSegmentsPerBlock, segments)))
      return true;
    bound = reach();
    beyond = (bound + slack) * (bound + slack);
    return false;
  };
  if (search_block(closest)) return true;
  for (std::size_t b = 0; b < blocks.size(); ++b)
    if (b != closest && search_block(b)) return true;
  return false;
}

struct ShapeMeasures {
  std::vector<double> cum_km;  // one entry per point (one 0 for none)
  std::vector<SegmentBlock> blocks;
};

// Kilometres along a polyline (at least two points, with its cumulative
// distances) of the point nearest to (lat, lon); one point gives 0.
double project_arc_km(std::span<const LatLon> polyline, std::span<const double> cum_km, double lat,
                      double lon);
// The same, with the polyline's segment_blocks to pass over the segments that
// cannot be nearest.
double project_arc_km(std::span<const LatLon> polyline, std::span<const double> cum_km,
                      std::span<const SegmentBlock> blocks, double lat, double lon);

// Where a point projects onto a polyline: kilometres along it, and the first
// of the nearest segments (0 when there is none).
struct ArcPosition {
  double km = 0.0;
  std::size_t segment = 0;
};
ArcPosition project_arc(std::span<const LatLon> polyline, std::span<const double> cum_km,
                        std::span<const SegmentBlock> blocks, double lat, double lon);

// Segments on each side of the segment a stop projects onto that a search
// near the stop takes first.
inline constexpr std::size_t kSegmentHintReach = 2;

// Calls step(i, km) for every point i >= 1 with its great-circle distance
// from point i - 1 (haversine_km, bit for bit), each point's cosine of
// latitude computed once.
template <typename Step>
void for_each_segment_km(std::span<const LatLon> points, Step&& step) {
  gtfs_platform::GeoPoint previous;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto point = gtfs_platform::geo_point(points[i].first, points[i].second);
    if (i > 0) step(i, gtfs_platform::haversine_km(previous, point));
    previous = point;
  }
}

// The measures of a shape's points. The segment lengths K5 measured are taken
// instead of measuring again when they are of the same points in the same
// order: K5 and the analytics' shape index keep the points with both
// coordinates and sort them alike when every point has a sequence.
ShapeMeasures measure_shape(std::span<const LatLon> points,
                            const k5_derived::ShapeSegments* measured = nullptr);

// K5's geometry of a shape, or nullptr.
const k5_derived::ShapeSegments* measured_shape(const k5_derived::DerivedData& derived,
                                                std::string_view shape_id);

// The length of a shape's line: measured's total when it is of these points.
double shape_length_km(std::span<const LatLon> points, const k5_derived::ShapeSegments* measured);

}  // namespace gtfs_pipeline::k6_analytics

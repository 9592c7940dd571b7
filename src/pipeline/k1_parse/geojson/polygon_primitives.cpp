/*
 * Implements the ring predicates declared alongside. Crossings, collinearity and spikes are judged
 * by exact orientation signs from orient2d_sign, while boxes, area and the even-odd crossing use
 * plain double arithmetic. even_odd_crossing_x is the one formula that the even-odd test and the
 * sweeps' rounding bounds both assume, so changing its expression changes which side a rounded
 * crossing falls on.
 */
#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/haversine.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_platform::orient2d_sign;

// Kilometres per degree of longitude at the equator and per degree of latitude.
constexpr double kKmPerDegreeLon = 111.32;
constexpr double kKmPerDegreeLat = 110.574;

// Range of coordinate magnitudes in which orient2d_sign is exact (see
// orientation_is_exact).
constexpr double kSmallestExactCoordinate = 0x1p-400;
constexpr double kLargestExactCoordinate = 0x1p500;

}  // namespace

bool segments_cross(Point p1, Point p2, Point q1, Point q2) {
  const int o1 = orient2d_sign(p1, p2, q1);
  const int o2 = orient2d_sign(p1, p2, q2);
  const int o3 = orient2d_sign(q1, q2, p1);
  const int o4 = orient2d_sign(q1, q2, p2);
  return o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0 && o1 != o2 && o3 != o4;
}

bool point_on_segment(Point v, Point a, Point b) {
  return orient2d_sign(a, b, v) == 0 && std::min(a.x, b.x) <= v.x && v.x <= std::max(a.x, b.x) &&
         std::min(a.y, b.y) <= v.y && v.y <= std::max(a.y, b.y);
}

Box point_box(Point p) { return Box{p.x, p.y, p.x, p.y}; }

Box segment_box(Point a, Point b) {
  // std::min and std::max with a NaN argument can return either value, so NaN ends are handled
  // first to make the whole box NaN.
  if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y)) {
    const double nan = std::nan("");
    return Box{nan, nan, nan, nan};
  }
  return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Box ring_box(std::span<const Point> ring) {
  Box box;
  for (const Point& p : ring) {
    if (!std::isnan(p.x)) {
      box.min_x = std::min(box.min_x, p.x);
      box.max_x = std::max(box.max_x, p.x);
    }
    if (!std::isnan(p.y)) {
      box.min_y = std::min(box.min_y, p.y);
      box.max_y = std::max(box.max_y, p.y);
    }
  }
  return box;
}

bool ring_has_spike(std::span<const Point> ring) {
  if (ring.size() < 4) return false;
  // The closing point is left out; indices wrap over the others.
  const std::size_t m = ring.size() - 1;
  for (std::size_t k = 0; k < m; ++k) {
    const Point a = ring[k];
    const Point b = ring[(k + 1) % m];
    const Point c = ring[(k + 2) % m];
    if (orient2d_sign(a, b, c) != 0) continue;
    // With a, b and c collinear, a positive dot product of b->a and b->c puts both neighbours on
    // one side of b. For example, a=(0,0), b=(2,0), c=(1,0) gives dot 2, which is a spike.
    const double dot = (a.x - b.x) * (c.x - b.x) + (a.y - b.y) * (c.y - b.y);
    if (dot > 0.0) return true;
  }
  return false;
}

double ring_signed_area_km2(std::span<const Point> ring) {
  const std::size_t n = ring.size();
  if (n < 3) return 0.0;
  double sum_y = 0.0;
  for (const Point& p : ring) sum_y += p.y;
  // The mean counts every given point, including a repeated closing point.
  const double mean_lat = sum_y / static_cast<double>(n);
  const double kx = std::cos(mean_lat * gtfs_platform::kRadiansPerDegree) * kKmPerDegreeLon;
  const double ky = kKmPerDegreeLat;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = ring[i];
    // Wraps from the last point to the first; a closing point equal to the first adds a zero term.
    const Point& b = ring[(i + 1) % n];
    const double xa = a.x * kx;
    const double ya = a.y * ky;
    const double xb = b.x * kx;
    const double yb = b.y * ky;
    sum += xa * yb - xb * ya;
  }
  return 0.5 * sum;
}

double even_odd_crossing_x(double y, Point pi, Point pj) {
  return pi.x + (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y);
}

bool even_odd_edge_flips(Point p, Point pi, Point pj) {
  // Strict > on both ends makes the latitude range half-open. A vertex exactly at p.y is counted
  // for only one of its two edges.
  return (pi.y > p.y) != (pj.y > p.y) && p.x < even_odd_crossing_x(p.y, pi, pj);
}

bool orientation_is_exact(std::span<const Point> points) {
  auto in_range = [](double v) {
    const double a = std::fabs(v);
    // Zero is accepted because it adds no rounding to differences or products.
    return a == 0.0 || (a >= kSmallestExactCoordinate && a <= kLargestExactCoordinate);
  };
  return std::all_of(points.begin(), points.end(),
                     [&](const Point& p) { return in_range(p.x) && in_range(p.y); });
}

}  // namespace gtfs_pipeline::k1_parse

#pragma once
// Ring-level predicates of polygon validity. Small rings are scanned pair
// by pair. Larger rings whose orientation signs are exact (see
// orientation_is_exact) are swept (polygon_sweep.hpp): O(n log n) whatever
// their shape. Larger rings outside that range use R-trees over their
// segments, points and even-odd edges, built on first use, so that pairwise
// tests only look at parts whose boxes meet: about n log n for ordinary
// shapes, quadratic when many boxes overlap (a star of edges through one
// point).
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_box_index.hpp"
#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"

namespace gtfs_pipeline::k1_parse {

// The distinct points of a ring (NaN points left out, -0.0 read as 0.0).
struct UniquePoints {
  std::vector<Point> points;
  BoxIndex index;  // ids index `points`
};

// Trees of a ring, each built on first use.
struct RingTrees {
  // Segment k joins ring[k] and ring[k + 1] (no closing segment); only
  // segments with distinct ends are indexed, since a zero-length segment
  // neither crosses anything nor holds a point other than its end.
  std::optional<BoxIndex> segments;
  // Even-odd edge i joins ring[i - 1] (ring[L - 1] for i = 0) and ring[i];
  // only edges whose ends differ in y, the others never flip.
  std::optional<BoxIndex> even_odd_edges;
  std::optional<UniquePoints> unique_points;
};

// Rings up to this many points are scanned directly: cheaper than trees,
// and a polygon of very many small holes stays small in memory.
inline constexpr std::size_t kSmallRingPoints = 32;

struct RingIndex {
  std::span<const Point> ring;       // viewed, not owned
  Box box;                           // ring_box of the ring
  bool exact = false;                // orientation_is_exact on the ring
  std::unique_ptr<RingTrees> trees;  // only for rings above kSmallRingPoints
};

RingIndex make_ring_index(std::span<const Point> ring);

// No pair of edges i < j with j >= i + 2, other than (0, e - 1), crosses
// properly (e = number of edges); rings of fewer than 4 edges are simple.
bool ring_is_simple(RingIndex& ring);
bool ring_is_simple(std::span<const Point> ring);

// The ring passes twice through a vertex, or a vertex lies on an edge that
// does not end next to it (after dropping repeated consecutive points and
// the closing point).
bool ring_touches_itself(std::span<const Point> ring);

// Some edge of a crosses some edge of b properly (no closing edges); false
// when either ring has fewer than 2 points or the boxes are disjoint.
bool rings_cross(RingIndex& a, RingIndex& b);
bool rings_cross(std::span<const Point> a, std::span<const Point> b);

// Whether an edge of one ring crosses an edge of another ring properly
// (edges as for rings_cross), by one sweep; only edges of ring r that meet
// reach[r] are looked at. Crossings within one ring are allowed. Nothing
// when a coordinate lies outside the exact range of the orientation
// predicate or more edges cross within rings than can be set aside.
std::optional<bool> rings_cross_by_sweep(std::span<const std::span<const Point>> rings,
                                         std::span<const Box> reach);

// Even-odd test of p against the ring (closed implicitly from its last point
// to its first). A point on the boundary may fall either way.
bool point_in_ring(Point p, RingIndex& ring);

// p lies on an edge of the ring (its closing edge included), by the exact
// orientation predicate.
bool point_on_ring(Point p, RingIndex& ring);

// point_in_ring for each point, in the order given. Many points against a
// large ring are answered by one sweep.
std::vector<bool> points_in_ring(std::span<const Point> points, RingIndex& ring);

// The number of distinct points of either ring that equal a point of the
// other ring or lie on one of its segments.
std::size_t contact_point_count(RingIndex& a, RingIndex& b);

}  // namespace gtfs_pipeline::k1_parse

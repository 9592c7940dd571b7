#pragma once
// The even-odd test of many points against rings in a single sweep up the
// latitudes, for rings where one latitude may cross thousands of edges (a
// comb) and for many rings whose boxes overlap.
//
// The edges that can flip (ends at different latitudes) are ordered once
// from left to right, as far as they are active at a common latitude; that
// needs them not to cross, and those that do are set aside and tested one by
// one. At each point the active edges are kept by that rank in a tree, and
// the edges to the right of the point (by exact orientation) are counted.
// The test itself compares the point with a rounded crossing abscissa, which
// can fall on the other side of the point than the exact crossing only when
// the point is within the rounding bound of the edge; those few edges, found
// by their bound from the tree, are evaluated as the test evaluates them.
// So the answer equals point_in_ring's for every point, in O((n + q) log n)
// unless many edges pass within their rounding bound of the points.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"

namespace gtfs_pipeline::k1_parse {

// For each point, whether it is inside the ring by the even-odd test (the
// ring closed from its last point to its first). Nothing when the sweep
// cannot be used: a coordinate outside the exact range of the orientation
// predicate, or too many crossing edges.
std::optional<std::vector<bool>> even_odd_inside_by_sweep(std::span<const Point> points,
                                                          std::span<const Point> ring);

// A point of ring number `ring`.
struct OwnedPoint {
  Point p;
  std::uint32_t ring = 0;
};

// For each query point, the rings (indexes into `rings`, ascending, its own
// ring left out) that may hold it by the even-odd test: every ring that
// does is among them. A ring whose active edges at the point's latitude all
// lie on one side of it flips it an even number of times, so the others are
// those with edges on both sides, or near enough for rounding to matter.
// Nothing when the sweep cannot be used (as above).
std::optional<std::vector<std::vector<std::uint32_t>>> even_odd_candidates_by_sweep(
    std::span<const OwnedPoint> queries, std::span<const std::span<const Point>> rings);

}  // namespace gtfs_pipeline::k1_parse

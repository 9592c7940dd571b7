#pragma once
// Point-level predicates of polygon rings: longitude as x, latitude as y, in
// degrees, exactly as given. Orientation is exact (adaptive precision).
#include <span>

#include "pipeline/k1_parse/geojson/polygon_box_index.hpp"
#include "platform/orient2d.hpp"

namespace gtfs_pipeline::k1_parse {

using Point = gtfs_platform::PlanePoint;

// Exact equality of both coordinates.
inline bool points_equal(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// True only for a proper crossing: the four orientations are all non-zero and
// each segment's end points lie on opposite sides of the other. Touching,
// shared end points, a vertex on the other segment and collinear overlap are
// not crossings.
bool segments_cross(Point p1, Point p2, Point q1, Point q2);

// v is collinear with a and b and within their bounding box (bounds included).
bool point_on_segment(Point v, Point a, Point b);

Box point_box(Point p);
// Box of the segment; a NaN coordinate gives a NaN box, which overlaps nothing.
Box segment_box(Point a, Point b);
// Minimum and maximum of x and of y over the points, NaN values ignored.
Box ring_box(std::span<const Point> ring);

// The ring runs out to a vertex and straight back along the same line
// (orientation zero and the two neighbours on the same side of the vertex).
bool ring_has_spike(std::span<const Point> ring);

// Shoelace area in km² after an equirectangular projection at the ring's
// mean latitude; 0 for fewer than 3 points. Positive when counterclockwise.
double ring_signed_area_km2(std::span<const Point> ring);

// The abscissa at which the line from pi to pj meets latitude y, rounded as
// the even-odd test rounds it: pi.x + (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y).
double even_odd_crossing_x(double y, Point pi, Point pj);

// Whether the edge from pj to pi flips the even-odd state of p (a ray towards
// +x): pi and pj straddle p's latitude and the edge passes to the right of p.
bool even_odd_edge_flips(Point p, Point pi, Point pj);

// Whether orient2d_sign gives the exact sign for every triple of these
// points: each coordinate is 0 or of magnitude within [2^-400, 2^500]. Then
// coordinate differences are multiples of 2^-452 and no product of two of
// them underflows or overflows. Outside this range the adaptive predicate
// may round (and the sweeps, which rely on exact signs, are not used).
bool orientation_is_exact(std::span<const Point> points);

}  // namespace gtfs_pipeline::k1_parse

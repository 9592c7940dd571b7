#include "pipeline/k1_parse/geojson/polygon_ring_index.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_even_odd.hpp"
#include "pipeline/k1_parse/geojson/polygon_sweep.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool has_nan(Point p) { return std::isnan(p.x) || std::isnan(p.y); }

bool point_less(Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Sorted distinct points without NaN; adding 0.0 turns -0.0 into 0.0.
std::vector<Point> distinct_points(std::span<const Point> points) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const Point& p : points) {
    if (!has_nan(p)) out.push_back(Point{p.x + 0.0, p.y + 0.0});
  }
  std::sort(out.begin(), out.end(), point_less);
  out.erase(std::unique(out.begin(), out.end(), points_equal), out.end());
  return out;
}

Box nan_box() {
  const double nan = std::nan("");
  return Box{nan, nan, nan, nan};
}

// Box of segment k, NaN (never overlapping) when its ends are equal.
Box indexed_segment_box(std::span<const Point> ring, std::size_t k) {
  const Point a = ring[k];
  const Point b = ring[k + 1];
  return points_equal(a, b) ? nan_box() : segment_box(a, b);
}

// Box of even-odd edge i, NaN when its ends have the same y.
Box even_odd_edge_box(std::span<const Point> ring, std::size_t i) {
  const Point pi = ring[i];
  const Point pj = ring[i == 0 ? ring.size() - 1 : i - 1];
  return pi.y == pj.y ? nan_box() : segment_box(pi, pj);
}

bool small(const RingIndex& r) { return r.trees == nullptr; }

const BoxIndex& segment_index(RingIndex& r) {
  if (!r.trees->segments) {
    std::vector<Box> boxes(r.ring.size() < 2 ? 0 : r.ring.size() - 1);
    for (std::size_t k = 0; k < boxes.size(); ++k) boxes[k] = indexed_segment_box(r.ring, k);
    r.trees->segments = build_box_index(boxes);
  }
  return *r.trees->segments;
}

const BoxIndex& even_odd_index(RingIndex& r) {
  if (!r.trees->even_odd_edges) {
    std::vector<Box> boxes(r.ring.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = even_odd_edge_box(r.ring, i);
    r.trees->even_odd_edges = build_box_index(boxes);
  }
  return *r.trees->even_odd_edges;
}

const UniquePoints& unique_points(RingIndex& r) {
  if (!r.trees->unique_points) {
    UniquePoints up;
    up.points = distinct_points(r.ring);
    std::vector<Box> boxes;
    boxes.reserve(up.points.size());
    for (const Point& p : up.points) boxes.push_back(point_box(p));
    up.index = build_box_index(boxes);
    r.trees->unique_points = std::move(up);
  }
  return *r.trees->unique_points;
}

// visit(k) for every segment with distinct ends whose box overlaps q, until
// visit returns true; returns true when it stopped early.
template <class Visit>
bool visit_segments(RingIndex& r, const Box& q, Visit&& visit) {
  if (!small(r)) return query_box_index(segment_index(r), q, visit);
  for (std::size_t k = 0; k + 1 < r.ring.size(); ++k) {
    if (boxes_overlap(indexed_segment_box(r.ring, k), q) && visit(static_cast<std::uint32_t>(k)))
      return true;
  }
  return false;
}

// visit(i) for every even-odd edge whose y-range holds y.
template <class Visit>
void visit_even_odd_edges(RingIndex& r, double y, Visit&& visit) {
  const Box q{-kInfinity, y, kInfinity, y};
  if (!small(r)) {
    query_box_index(even_odd_index(r), q, [&](std::uint32_t i) {
      visit(i);
      return false;
    });
    return;
  }
  for (std::size_t i = 0; i < r.ring.size(); ++i) {
    if (boxes_overlap(even_odd_edge_box(r.ring, i), q)) visit(static_cast<std::uint32_t>(i));
  }
}

// visit(p) for the points of the ring within q (each distinct point once for
// large rings; small rings may repeat a point), until visit returns true.
template <class Visit>
bool visit_points(RingIndex& r, const Box& q, Visit&& visit) {
  if (!small(r)) {
    const UniquePoints& up = unique_points(r);
    return query_box_index(up.index, q, [&](std::uint32_t id) { return visit(up.points[id]); });
  }
  for (const Point& p : r.ring) {
    if (!has_nan(p) && boxes_overlap(point_box(p), q) && visit(p)) return true;
  }
  return false;
}

// v equals a point of the ring or, when the ring has 2 points or more, lies
// on one of its segments.
bool point_touches_ring(Point v, RingIndex& r) {
  const Box q = point_box(v);
  if (visit_points(r, q, [](Point) { return true; })) return true;
  if (r.ring.size() < 2) return false;
  return visit_segments(
      r, q, [&](std::uint32_t k) { return point_on_segment(v, r.ring[k], r.ring[k + 1]); });
}

// Appends the points of `from` that touch `to`.
void collect_contacts(RingIndex& from, RingIndex& to, std::vector<Point>& out) {
  visit_points(from, to.box, [&](Point p) {
    if (point_touches_ring(p, to)) out.push_back(Point{p.x + 0.0, p.y + 0.0});
    return false;
  });
}

// Some pair of edges other than the first and the last crosses properly.
bool ring_edges_cross_by_sweep(std::span<const Point> ring) {
  const std::size_t edges = ring.size() - 1;
  auto crossing_without = [&](std::size_t skipped) {
    std::vector<SweepSegment> segments;
    segments.reserve(edges);
    for (std::size_t k = 0; k < edges; ++k) {
      // Edges of zero length cross nothing.
      if (k != skipped && !points_equal(ring[k], ring[k + 1]))
        segments.push_back({ring[k], ring[k + 1]});
    }
    return sweep_segments(segments, {}, {}).kind == SweepOutcome::Kind::kCrossing;
  };
  // Closed, the first and the last edge share the closing point and cannot
  // cross properly; open, each pair but theirs lies within one of the two
  // sweeps that leave one of them out.
  if (points_equal(ring.front(), ring.back())) return crossing_without(edges);
  return crossing_without(0) || crossing_without(edges - 1);
}

bool ring_is_simple_by_trees(RingIndex& r) {
  const std::size_t edges = r.ring.size() - 1;
  // Each segment looks for later, non-adjacent segments crossing it.
  for (std::size_t i = 0; i < edges; ++i) {
    const Point p1 = r.ring[i];
    const Point p2 = r.ring[i + 1];
    if (points_equal(p1, p2)) continue;
    const bool crossed = visit_segments(r, segment_box(p1, p2), [&](std::uint32_t j) {
      if (j < i + 2 || (i == 0 && j == edges - 1)) return false;
      return segments_cross(p1, p2, r.ring[j], r.ring[j + 1]);
    });
    if (crossed) return false;
  }
  return true;
}

bool rings_cross_by_trees(RingIndex& a, RingIndex& b) {
  // Walk the smaller ring's segments against the larger ring's tree.
  RingIndex& small = a.ring.size() <= b.ring.size() ? a : b;
  RingIndex& large = a.ring.size() <= b.ring.size() ? b : a;
  for (std::size_t k = 0; k + 1 < small.ring.size(); ++k) {
    const Point p1 = small.ring[k];
    const Point p2 = small.ring[k + 1];
    if (points_equal(p1, p2)) continue;
    const bool crossed = visit_segments(large, segment_box(p1, p2), [&](std::uint32_t j) {
      return segments_cross(p1, p2, large.ring[j], large.ring[j + 1]);
    });
    if (crossed) return true;
  }
  return false;
}

}  // namespace

RingIndex make_ring_index(std::span<const Point> ring) {
  RingIndex r;
  r.ring = ring;
  r.box = ring_box(ring);
  r.exact = orientation_is_exact(ring);
  if (ring.size() > kSmallRingPoints) r.trees = std::make_unique<RingTrees>();
  return r;
}

bool ring_is_simple(RingIndex& r) {
  const std::size_t edges = r.ring.empty() ? 0 : r.ring.size() - 1;
  if (edges < 4) return true;
  if (!small(r) && r.exact) return !ring_edges_cross_by_sweep(r.ring);
  return ring_is_simple_by_trees(r);
}

bool ring_is_simple(std::span<const Point> ring) {
  RingIndex r = make_ring_index(ring);
  return ring_is_simple(r);
}

bool ring_touches_itself(std::span<const Point> ring) {
  // Vertices: all points but the closing one, repeats of the predecessor
  // dropped, then the last dropped when it equals the first.
  std::vector<Point> v;
  if (ring.size() >= 2) {
    v.reserve(ring.size() - 1);
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
      if (i > 0 && points_equal(ring[i], ring[i - 1])) continue;
      v.push_back(ring[i]);
    }
    if (!v.empty() && points_equal(v.back(), v.front())) v.pop_back();
  }
  const std::size_t m = v.size();
  if (m < 4) return false;
  // Steps between vertex i and vertex k going forward around the ring.
  auto offset = [m](std::size_t from, std::size_t to) { return (to + m - from) % m; };
  auto far_apart = [m](std::size_t steps) { return steps >= 2 && steps <= m - 2; };

  // Two equal vertices at least two steps apart.
  std::vector<std::uint32_t> order;
  order.reserve(m);
  for (std::size_t i = 0; i < m; ++i) {
    if (!has_nan(v[i])) order.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return point_less(v[a], v[b]) || (points_equal(v[a], v[b]) && a < b);
  });
  for (std::size_t n = 1; n < order.size(); ++n) {
    if (points_equal(v[order[n - 1]], v[order[n]]) && far_apart(order[n] - order[n - 1]))
      return true;
  }

  // A vertex on an edge whose two ends are both at least two steps away.
  // Edge k (1..m) joins vertex k - 1 and vertex k mod m; its id is k - 1.
  auto vertex_on_edge = [&](std::size_t j, std::size_t id) {
    const std::size_t a = id;
    const std::size_t b = (id + 1) % m;
    return far_apart(offset(j, a)) && far_apart(offset(j, b)) && point_on_segment(v[j], v[a], v[b]);
  };
  if (m <= kSmallRingPoints) {
    for (std::size_t j = 0; j < m; ++j) {
      for (std::size_t id = 0; id < m; ++id) {
        if (vertex_on_edge(j, id)) return true;
      }
    }
    return false;
  }
  if (orientation_is_exact(v)) {
    // The vertices are distinct, so a vertex on an edge lies in its
    // interior: the sweep's incidences. Edges that cross others (the
    // closing edge of an open ring) are set aside and checked one by one.
    std::vector<std::uint32_t> ids(m);
    std::vector<SweepSegment> segments(m);
    for (std::size_t id = 0; id < m; ++id) {
      ids[id] = static_cast<std::uint32_t>(id);
      segments[id] = SweepSegment{v[id], v[(id + 1) % m]};
    }
    SweepCallbacks callbacks;
    callbacks.on_incidence = [&](std::uint32_t j, std::uint32_t id) {
      return vertex_on_edge(j, id);
    };
    const SetAsideOutcome swept = sweep_setting_aside(
        ids, segments, v, callbacks, [](std::uint32_t, std::uint32_t) { return true; });
    if (swept.outcome.kind == SweepOutcome::Kind::kStopped) return true;
    if (!swept.gave_up) {
      for (const std::uint32_t id : swept.aside) {
        for (std::size_t j = 0; j < m; ++j) {
          if (vertex_on_edge(j, id)) return true;
        }
      }
      return false;
    }
  }
  std::vector<Box> boxes(m);
  for (std::size_t k = 1; k <= m; ++k) boxes[k - 1] = segment_box(v[k - 1], v[k % m]);
  const BoxIndex edges = build_box_index(boxes);
  for (std::size_t j = 0; j < m; ++j) {
    if (query_box_index(edges, point_box(v[j]),
                        [&](std::uint32_t id) { return vertex_on_edge(j, id); })) {
      return true;
    }
  }
  return false;
}

std::optional<bool> rings_cross_by_sweep(std::span<const std::span<const Point>> rings,
                                         std::span<const Box> reach) {
  std::vector<std::uint32_t> ids;
  std::vector<SweepSegment> segments;
  std::vector<std::uint32_t> ring_of;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (!orientation_is_exact(rings[r])) return std::nullopt;
    for (std::size_t k = 0; k + 1 < rings[r].size(); ++k) {
      const Point p = rings[r][k];
      const Point q = rings[r][k + 1];
      if (points_equal(p, q) || !boxes_overlap(segment_box(p, q), reach[r])) continue;
      ids.push_back(static_cast<std::uint32_t>(ids.size()));
      segments.push_back({p, q});
      ring_of.push_back(static_cast<std::uint32_t>(r));
    }
  }
  auto same_ring = [&](std::uint32_t x, std::uint32_t y) { return ring_of[x] == ring_of[y]; };
  const SetAsideOutcome swept = sweep_setting_aside(ids, segments, {}, {}, same_ring);
  if (swept.gave_up) return std::nullopt;
  if (swept.outcome.kind == SweepOutcome::Kind::kCrossing) return true;
  for (const std::uint32_t x : swept.aside) {
    for (const std::uint32_t y : ids) {
      const SweepSegment& s = segments[x];
      const SweepSegment& t = segments[y];
      if (ring_of[x] != ring_of[y] && segments_cross(s.a, s.b, t.a, t.b)) return true;
    }
  }
  return false;
}

bool rings_cross(RingIndex& a, RingIndex& b) {
  if (a.ring.size() < 2 || b.ring.size() < 2) return false;
  if (!boxes_overlap(a.box, b.box)) return false;
  if (!small(a) && !small(b) && a.exact && b.exact) {
    // Only edges that reach into the other ring's box can cross it.
    const std::span<const Point> rings[] = {a.ring, b.ring};
    const Box reach[] = {b.box, a.box};
    if (const std::optional<bool> crossed = rings_cross_by_sweep(rings, reach)) return *crossed;
  }
  return rings_cross_by_trees(a, b);
}

bool rings_cross(std::span<const Point> a, std::span<const Point> b) {
  RingIndex ra = make_ring_index(a);
  RingIndex rb = make_ring_index(b);
  return rings_cross(ra, rb);
}

bool point_in_ring(Point p, RingIndex& r) {
  const std::size_t n = r.ring.size();
  // Only edges whose y-range holds p.y can flip the state; the flips of the
  // others are all false, and the order of flips does not matter.
  bool inside = false;
  visit_even_odd_edges(r, p.y, [&](std::uint32_t i) {
    if (even_odd_edge_flips(p, r.ring[i], r.ring[i == 0 ? n - 1 : i - 1])) inside = !inside;
  });
  return inside;
}

bool point_on_ring(Point p, RingIndex& r) {
  const std::size_t n = r.ring.size();
  if (n == 0) return false;
  if (point_on_segment(p, r.ring[n - 1], r.ring[0])) return true;
  return visit_segments(r, point_box(p), [&](std::uint32_t k) {
    return point_on_segment(p, r.ring[k], r.ring[k + 1]);
  });
}

std::vector<bool> points_in_ring(std::span<const Point> points, RingIndex& r) {
  if (!small(r) && points.size() > kSmallRingPoints) {
    if (std::optional<std::vector<bool>> inside = even_odd_inside_by_sweep(points, r.ring))
      return *std::move(inside);
  }
  std::vector<bool> inside(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) inside[k] = point_in_ring(points[k], r);
  return inside;
}

std::size_t contact_point_count(RingIndex& a, RingIndex& b) {
  std::vector<Point> contacts;
  collect_contacts(a, b, contacts);
  collect_contacts(b, a, contacts);
  std::sort(contacts.begin(), contacts.end(), point_less);
  return static_cast<std::size_t>(std::unique(contacts.begin(), contacts.end(), points_equal) -
                                  contacts.begin());
}

}  // namespace gtfs_pipeline::k1_parse

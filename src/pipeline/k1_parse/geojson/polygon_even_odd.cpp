#include "pipeline/k1_parse/geojson/polygon_even_odd.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <numeric>
#include <set>
#include <utility>

#include "pipeline/k1_parse/geojson/polygon_sweep.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_platform::orient2d_sign;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The crossing abscissa pi.x + (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y)
// takes five roundings. For y between pi.y and pj.y the quotient is at most
// |pj.x - pi.x| in magnitude, so the rounded value lies within
// 6.001 * 2^-53 * (|pj.x - pi.x| + |pi.x|) of the exact one, plus half the
// smallest subnormal should the quotient underflow. The bound below is 16
// units instead of 6, which also covers the rounding of the bound itself and
// of the gaps compared with it.
constexpr double kCrossingErrorPerMagnitude = 0x1p-49;
constexpr double kCrossingErrorFloor = 0x1p-1060;
// A computed gap g is shrunk by 8 units of |g| to stay below the exact gap.
constexpr double kGapShrink = 0x1p-50;

// An edge that can flip the even-odd state: its ends differ in latitude. It
// is active, and flips a point that its rounded crossing lies right of, for
// latitudes in [lower.y, upper.y).
struct FlipEdge {
  Point pi;  // the ends as the even-odd test takes them
  Point pj;
  Point lower;  // the same ends by latitude
  Point upper;
  double error_bound;  // on its rounded crossing abscissa
  std::uint32_t ring;  // caller's ring number
};

void append_flip_edges(std::span<const Point> ring, std::uint32_t ring_id,
                       std::vector<FlipEdge>& out) {
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point pi = ring[i];
    const Point pj = ring[i == 0 ? n - 1 : i - 1];
    if (pi.y == pj.y) continue;
    const bool pi_lower = pi.y < pj.y;
    const double bound = kCrossingErrorPerMagnitude * (std::fabs(pj.x - pi.x) + std::fabs(pi.x)) +
                         kCrossingErrorFloor;
    out.push_back(FlipEdge{pi, pj, pi_lower ? pi : pj, pi_lower ? pj : pi, bound, ring_id});
  }
}

// A lower bound on the exact gap a - b, given the rounded value a of an
// exact value within `error_bound` of it.
double gap_lower_bound(double a, double b, double error_bound) {
  const double gap = a - b;
  return gap - std::fabs(gap) * kGapShrink - error_bound;
}

// Active edges by left-to-right rank: per node the number of active edges,
// the largest active rank and the largest error bound among them.
struct RankTree {
  std::size_t leaves = 1;
  std::vector<std::uint32_t> count;
  std::vector<std::int64_t> last;  // kNoRank: none
  std::vector<double> heaviest;    // -infinity: none
};

constexpr std::int64_t kNoRank = -1;

RankTree make_rank_tree(std::size_t ranks) {
  RankTree t;
  t.leaves = std::bit_ceil(std::max<std::size_t>(ranks, 1));
  t.count.assign(2 * t.leaves, 0);
  t.last.assign(2 * t.leaves, kNoRank);
  t.heaviest.assign(2 * t.leaves, -kInfinity);
  return t;
}

void set_rank(RankTree& t, std::size_t rank, bool active, double error_bound) {
  std::size_t v = t.leaves + rank;
  t.count[v] = active ? 1 : 0;
  t.last[v] = active ? static_cast<std::int64_t>(rank) : kNoRank;
  t.heaviest[v] = active ? error_bound : -kInfinity;
  for (v /= 2; v >= 1; v /= 2) {
    t.count[v] = t.count[2 * v] + t.count[2 * v + 1];
    t.last[v] = t.last[2 * v + 1] != kNoRank ? t.last[2 * v + 1] : t.last[2 * v];
    t.heaviest[v] = std::max(t.heaviest[2 * v], t.heaviest[2 * v + 1]);
  }
}

// The smallest active rank for which `right` holds, given that it holds for
// a suffix of the active ranks; t.leaves when none.
template <class Right>
std::size_t first_right(const RankTree& t, Right&& right) {
  std::size_t v = 1;
  while (v < t.leaves) {
    const std::int64_t last_left = t.last[2 * v];
    v = last_left != kNoRank && right(static_cast<std::size_t>(last_left)) ? 2 * v : 2 * v + 1;
  }
  const std::size_t rank = v - t.leaves;
  return t.count[v] != 0 && right(rank) ? rank : t.leaves;
}

// Active ranks at or above `from`.
std::size_t count_from(const RankTree& t, std::size_t from) {
  std::size_t below = 0;
  for (std::size_t l = t.leaves, r = t.leaves + std::min(from, t.leaves); l < r; l /= 2, r /= 2) {
    if (l & 1) below += t.count[l++];
    if (r & 1) below += t.count[--r];
  }
  return t.count[1] - below;
}

// The smallest active rank >= from whose error bound exceeds `above`;
// t.leaves when none.
std::size_t next_heavy(const RankTree& t, std::size_t v, std::size_t lo, std::size_t hi,
                       std::size_t from, double above) {
  if (hi <= from || !(t.heaviest[v] > above)) return t.leaves;
  if (hi - lo == 1) return lo;
  const std::size_t mid = lo + (hi - lo) / 2;
  const std::size_t left = next_heavy(t, 2 * v, lo, mid, from, above);
  return left != t.leaves ? left : next_heavy(t, 2 * v + 1, mid, hi, from, above);
}

// The largest active rank < to whose error bound exceeds `above`;
// t.leaves when none.
std::size_t previous_heavy(const RankTree& t, std::size_t v, std::size_t lo, std::size_t hi,
                           std::size_t to, double above) {
  if (lo >= to || !(t.heaviest[v] > above)) return t.leaves;
  if (hi - lo == 1) return lo;
  const std::size_t mid = lo + (hi - lo) / 2;
  const std::size_t right = previous_heavy(t, 2 * v + 1, mid, hi, to, above);
  return right != t.leaves ? right : previous_heavy(t, 2 * v, lo, mid, to, above);
}

Point swapped(Point p) { return Point{p.y, p.x}; }

// Flip edges ordered from left to right wherever two are active at one
// latitude, but for a few that cross others and are set aside.
struct RankedEdges {
  std::vector<FlipEdge> edges;
  std::vector<std::uint32_t> aside;         // indexes into edges
  std::vector<std::uint32_t> edge_of_rank;  // the others, by rank
};

// Nothing when more edges cross than can be set aside.
std::optional<RankedEdges> rank_flip_edges(std::vector<FlipEdge> edges) {
  RankedEdges ranked;
  ranked.edges = std::move(edges);
  const std::vector<FlipEdge>& all = ranked.edges;
  // Swept with x and y exchanged, the sweep climbs in latitude and its
  // "below" is "left of".
  std::vector<std::uint32_t> ids(all.size());
  std::iota(ids.begin(), ids.end(), std::uint32_t{0});
  std::vector<SweepSegment> segments;
  segments.reserve(all.size());
  for (const FlipEdge& e : all) segments.push_back({swapped(e.lower), swapped(e.upper)});
  const SetAsideOutcome swept =
      sweep_setting_aside(ids, segments, {}, {}, [](std::uint32_t, std::uint32_t) { return true; });
  if (swept.gave_up) return std::nullopt;
  ranked.aside = swept.aside;

  std::vector<char> is_aside(all.size(), 0);
  for (const std::uint32_t e : ranked.aside) is_aside[e] = 1;
  std::vector<std::uint32_t> kept;
  std::vector<SweepSegment> kept_segments;
  for (const std::uint32_t e : ids) {
    if (is_aside[e] != 0) continue;
    kept.push_back(e);
    kept_segments.push_back(segments[e]);
  }
  // Every two edges active at one latitude are joined by a chain of pairs
  // that were neighbours there, so ordering the neighbour pairs orders all.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> arcs;
  SweepCallbacks callbacks;
  callbacks.on_neighbours = [&](std::uint32_t left, std::uint32_t right) {
    arcs.emplace_back(left, right);
  };
  if (sweep_segments(kept_segments, {}, callbacks).kind != SweepOutcome::Kind::kFinished)
    return std::nullopt;

  const std::size_t n = kept.size();
  std::vector<std::uint32_t> incoming(n, 0);
  std::vector<std::uint32_t> first_arc(n + 1, 0);
  for (const auto& [l, r] : arcs) {
    ++incoming[r];
    ++first_arc[l + 1];
  }
  std::partial_sum(first_arc.begin(), first_arc.end(), first_arc.begin());
  std::vector<std::uint32_t> targets(arcs.size());
  std::vector<std::uint32_t> filled(first_arc.begin(), first_arc.end() - 1);
  for (const auto& [l, r] : arcs) targets[filled[l]++] = r;

  std::deque<std::uint32_t> ready;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (incoming[k] == 0) ready.push_back(k);
  }
  ranked.edge_of_rank.reserve(n);
  while (!ready.empty()) {
    const std::uint32_t k = ready.front();
    ready.pop_front();
    ranked.edge_of_rank.push_back(kept[k]);
    for (std::uint32_t a = first_arc[k]; a < first_arc[k + 1]; ++a) {
      if (--incoming[targets[a]] == 0) ready.push_back(targets[a]);
    }
  }
  if (ranked.edge_of_rank.size() != n) return std::nullopt;  // not a left-to-right order
  return ranked;
}

// Visits the points in order of latitude. Before each, the edges active at
// its latitude are made active in `tree` (on_change(rank, active) is told
// of each change); then on_query(q) runs.
template <class OnChange, class OnQuery>
void sweep_latitudes(const RankedEdges& ranked, std::span<const Point> points, RankTree& tree,
                     OnChange&& on_change, OnQuery&& on_query) {
  const std::size_t n = ranked.edge_of_rank.size();
  auto edge = [&](std::size_t rank) -> const FlipEdge& {
    return ranked.edges[ranked.edge_of_rank[rank]];
  };
  std::vector<std::uint32_t> by_lower(n);
  std::iota(by_lower.begin(), by_lower.end(), std::uint32_t{0});
  std::vector<std::uint32_t> by_upper = by_lower;
  std::sort(by_lower.begin(), by_lower.end(),
            [&](std::uint32_t a, std::uint32_t b) { return edge(a).lower.y < edge(b).lower.y; });
  std::sort(by_upper.begin(), by_upper.end(),
            [&](std::uint32_t a, std::uint32_t b) { return edge(a).upper.y < edge(b).upper.y; });
  std::vector<std::uint32_t> order(points.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return points[a].y < points[b].y; });
  std::size_t entered = 0;
  std::size_t left = 0;
  for (const std::uint32_t q : order) {
    const double y = points[q].y;
    for (; entered < n && edge(by_lower[entered]).lower.y <= y; ++entered) {
      set_rank(tree, by_lower[entered], true, edge(by_lower[entered]).error_bound);
      on_change(by_lower[entered], true);
    }
    for (; left < n && edge(by_upper[left]).upper.y <= y; ++left) {
      set_rank(tree, by_upper[left], false, 0.0);
      on_change(by_upper[left], false);
    }
    on_query(q);
  }
}

// The first active rank whose exact crossing lies right of p (p is left of
// the upward edge); tree.leaves when none.
std::size_t right_boundary(const RankTree& tree, const RankedEdges& ranked, Point p) {
  return first_right(tree, [&](std::size_t rank) {
    const FlipEdge& e = ranked.edges[ranked.edge_of_rank[rank]];
    return orient2d_sign(e.lower, e.upper, p) > 0;
  });
}

// Calls on_edge(edge, exact_right, flips) for each active edge whose rounded
// crossing might lie on the other side of p than its exact crossing, and for
// some more near p. Right of the boundary the exact crossing is right of p,
// and the rounded one can be left of it only where the gap is within the
// edge's error bound; the gap grows from edge to edge, so once a lower bound
// on it exceeds an edge's error bound, that edge needs no look. Left of the
// boundary (or through p) the other way round.
template <class OnEdge>
void scan_rounding_band(const RankTree& tree, const RankedEdges& ranked, Point p,
                        std::size_t boundary, OnEdge&& on_edge) {
  auto edge = [&](std::size_t rank) -> const FlipEdge& {
    return ranked.edges[ranked.edge_of_rank[rank]];
  };
  double gap = -kInfinity;
  for (std::size_t r = next_heavy(tree, 1, 0, tree.leaves, boundary, gap); r != tree.leaves;
       r = next_heavy(tree, 1, 0, tree.leaves, r + 1, gap)) {
    const FlipEdge& e = edge(r);
    const double x = even_odd_crossing_x(p.y, e.pi, e.pj);
    on_edge(e, true, p.x < x);
    gap = std::max(gap, gap_lower_bound(x, p.x, e.error_bound));
  }
  gap = -kInfinity;
  for (std::size_t r = previous_heavy(tree, 1, 0, tree.leaves, boundary, gap); r != tree.leaves;
       r = previous_heavy(tree, 1, 0, tree.leaves, r, gap)) {
    const FlipEdge& e = edge(r);
    const double x = even_odd_crossing_x(p.y, e.pi, e.pj);
    on_edge(e, false, p.x < x);
    gap = std::max(gap, gap_lower_bound(p.x, x, e.error_bound));
  }
}

// Per rank position, the largest active rank of the ring whose smallest
// active rank sits there (kNoRank elsewhere), as a max tree: the rings
// whose active edges lie on both sides of a rank.
struct SpanTree {
  std::size_t leaves = 1;
  std::vector<std::int64_t> top;
};

void set_span(SpanTree& t, std::size_t position, std::int64_t last) {
  std::size_t v = t.leaves + position;
  t.top[v] = last;
  for (v /= 2; v >= 1; v /= 2) t.top[v] = std::max(t.top[2 * v], t.top[2 * v + 1]);
}

// Calls visit(position) for each position < to holding a value >= to.
template <class Visit>
void spans_over(const SpanTree& t, std::size_t v, std::size_t lo, std::size_t hi, std::size_t to,
                Visit&& visit) {
  if (lo >= to || t.top[v] < static_cast<std::int64_t>(to)) return;
  if (hi - lo == 1) {
    visit(lo);
    return;
  }
  const std::size_t mid = lo + (hi - lo) / 2;
  spans_over(t, 2 * v, lo, mid, to, visit);
  spans_over(t, 2 * v + 1, mid, hi, to, visit);
}

}  // namespace

std::optional<std::vector<bool>> even_odd_inside_by_sweep(std::span<const Point> points,
                                                          std::span<const Point> ring) {
  if (!orientation_is_exact(ring) || !orientation_is_exact(points)) return std::nullopt;
  std::vector<FlipEdge> edges;
  append_flip_edges(ring, 0, edges);
  const std::optional<RankedEdges> ranked = rank_flip_edges(std::move(edges));
  if (!ranked) return std::nullopt;

  RankTree tree = make_rank_tree(ranked->edge_of_rank.size());
  std::vector<bool> inside(points.size(), false);
  sweep_latitudes(
      *ranked, points, tree, [](std::size_t, bool) {},
      [&](std::uint32_t q) {
        const Point p = points[q];
        const std::size_t boundary = right_boundary(tree, *ranked, p);
        bool odd = count_from(tree, boundary) % 2 == 1;
        scan_rounding_band(tree, *ranked, p, boundary,
                           [&](const FlipEdge&, bool exact_right, bool flips) {
                             if (exact_right != flips) odd = !odd;
                           });
        for (const std::uint32_t e : ranked->aside) {
          if (even_odd_edge_flips(p, ranked->edges[e].pi, ranked->edges[e].pj)) odd = !odd;
        }
        inside[q] = odd;
      });
  return inside;
}

std::optional<std::vector<std::vector<std::uint32_t>>> even_odd_candidates_by_sweep(
    std::span<const OwnedPoint> queries, std::span<const std::span<const Point>> rings) {
  std::vector<Point> points;
  points.reserve(queries.size());
  for (const OwnedPoint& q : queries) points.push_back(q.p);
  if (!orientation_is_exact(points)) return std::nullopt;
  std::vector<FlipEdge> edges;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (!orientation_is_exact(rings[r])) return std::nullopt;
    append_flip_edges(rings[r], static_cast<std::uint32_t>(r), edges);
  }
  const std::optional<RankedEdges> ranked = rank_flip_edges(std::move(edges));
  if (!ranked) return std::nullopt;
  const std::size_t n = ranked->edge_of_rank.size();
  auto ring_at = [&](std::size_t rank) { return ranked->edges[ranked->edge_of_rank[rank]].ring; };

  // A ring whose active edges all lie on one side of a point flips it an
  // even number of times (every ring has an even number of edges active at
  // any latitude), unless rounding moves a crossing across the point. So
  // the rings that may hold a point are those with active edges on both
  // sides of it, those with an edge in its rounding band, and those with an
  // edge set aside.
  RankTree tree = make_rank_tree(n);
  SpanTree spans{tree.leaves, std::vector<std::int64_t>(2 * tree.leaves, kNoRank)};
  std::set<std::pair<std::uint32_t, std::uint32_t>> active;  // (ring, rank)
  auto span_of = [&](std::uint32_t ring) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
    const auto first = active.lower_bound({ring, 0});
    if (first == active.end() || first->first != ring) return std::nullopt;
    const auto last = std::prev(active.lower_bound({ring + 1, 0}));
    return std::pair(first->second, last->second);
  };
  auto on_change = [&](std::size_t rank, bool now_active) {
    const std::uint32_t ring = ring_at(rank);
    if (const auto before = span_of(ring)) set_span(spans, before->first, kNoRank);
    const std::pair<std::uint32_t, std::uint32_t> key{ring, static_cast<std::uint32_t>(rank)};
    if (now_active) {
      active.insert(key);
    } else {
      active.erase(key);
    }
    if (const auto after = span_of(ring)) set_span(spans, after->first, after->second);
  };

  std::vector<std::uint32_t> aside_rings;
  for (const std::uint32_t e : ranked->aside) aside_rings.push_back(ranked->edges[e].ring);
  std::vector<std::vector<std::uint32_t>> candidates(queries.size());
  sweep_latitudes(*ranked, points, tree, on_change, [&](std::uint32_t q) {
    const Point p = points[q];
    std::vector<std::uint32_t>& found = candidates[q];
    found = aside_rings;
    const std::size_t boundary = right_boundary(tree, *ranked, p);
    spans_over(spans, 1, 0, spans.leaves, boundary,
               [&](std::size_t position) { found.push_back(ring_at(position)); });
    scan_rounding_band(tree, *ranked, p, boundary,
                       [&](const FlipEdge& e, bool, bool) { found.push_back(e.ring); });
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    found.erase(std::remove(found.begin(), found.end(), queries[q].ring), found.end());
  });
  return candidates;
}

}  // namespace gtfs_pipeline::k1_parse

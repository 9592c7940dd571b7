#include "pipeline/k1_parse/geojson/polygon_validity.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <queue>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k1_parse/geojson/disjoint_sets.hpp"
#include "pipeline/k1_parse/geojson/polygon_box_index.hpp"
#include "pipeline/k1_parse/geojson/polygon_contacts.hpp"
#include "pipeline/k1_parse/geojson/polygon_even_odd.hpp"
#include "pipeline/k1_parse/geojson/polygon_ring_index.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How far beyond a ring's box the rounded even-odd crossing abscissa can
// land: a few roundings relative to the largest |x| (2^-46 is 128 ulps of
// it), plus an underflowed product magnified by the division by the
// smallest y-extent of an edge. Beyond kEvenOddSlackLimit the product
// (y - yi) * (xj - xi) may overflow to an infinite abscissa and no bound is
// used.
constexpr double kEvenOddRelativeSlack = 0x1p-46;
constexpr double kSmallestSubnormal = 0x1p-1074;
constexpr double kEvenOddAbsoluteSlack = 0x1p-1060;
constexpr double kEvenOddSlackLimit = 0x1p500;

std::string ring_name(std::size_t k) { return k == 0 ? "dış ring" : fmt::format("{}. delik", k); }

// The ring's box widened in x so that no point outside it can be inside the
// ring by the even-odd test (in y the test is exact: no edge straddles).
Box even_odd_reach(const std::vector<Point>& ring, const Box& box) {
  double max_abs = 0.0;
  for (const Point& p : ring) {
    if (!std::isnan(p.x)) max_abs = std::max(max_abs, std::fabs(p.x));
    if (!std::isnan(p.y)) max_abs = std::max(max_abs, std::fabs(p.y));
  }
  Box reach = box;
  if (!(max_abs <= kEvenOddSlackLimit)) {
    reach.min_x = -kInfinity;
    reach.max_x = kInfinity;
    return reach;
  }
  double min_dy = kInfinity;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const double dy = std::fabs(ring[i == 0 ? ring.size() - 1 : i - 1].y - ring[i].y);
    if (dy > 0.0) min_dy = std::min(min_dy, dy);
  }
  double slack = kEvenOddRelativeSlack * max_abs + kEvenOddAbsoluteSlack;
  if (min_dy < kInfinity) slack += 2.0 * kSmallestSubnormal / min_dy;
  reach.min_x -= slack;
  reach.max_x += slack;
  return reach;
}

// Calls visit(i, j) for every pair i < j whose boxes overlap, in no fixed order.
template <class Visit>
void for_each_overlapping_pair(const std::vector<Box>& boxes, Visit&& visit) {
  const BoxIndex index = build_box_index(boxes);
  for (std::size_t j = 0; j < boxes.size(); ++j) {
    query_box_index(index, boxes[j], [&](std::uint32_t i) {
      if (i < j) visit(static_cast<std::size_t>(i), j);
      return false;
    });
  }
}

std::optional<std::string> outer_ring_reason(const std::vector<Point>& r0, RingIndex& i0) {
  if (!ring_is_simple(i0)) return "dış ring kendini kesiyor";
  if (ring_has_spike(r0)) return "zero-area spike (spike/cut line) on the outer ring";
  if (ring_touches_itself(r0)) return "dış ring kendine dokunuyor — iç kısım bölünüyor";
  return std::nullopt;
}

// For each hole, whether none of its points is outside the outer ring: each
// is inside by the even-odd test or lies exactly on the outer ring (where the
// even-odd test may answer either way; single contacts are judged with the
// other ring contacts). All holes' points are tested together.
std::vector<bool> holes_inside_outer_ring(const std::vector<std::vector<Point>>& rings,
                                          RingIndex& outer) {
  std::vector<Point> points;
  for (std::size_t k = 1; k < rings.size(); ++k)
    points.insert(points.end(), rings[k].begin(), rings[k].end());
  const std::vector<bool> inside = points_in_ring(points, outer);
  std::vector<bool> all_inside(rings.size(), true);
  std::size_t at = 0;
  for (std::size_t k = 1; k < rings.size(); ++k) {
    for (std::size_t n = 0; n < rings[k].size(); ++n, ++at) {
      if (all_inside[k] && !inside[at] && !point_on_ring(points[at], outer)) all_inside[k] = false;
    }
  }
  return all_inside;
}

std::optional<std::string> hole_reason(const std::vector<std::vector<Point>>& rings,
                                       std::vector<RingIndex>& idx,
                                       const std::vector<bool>& inside_outer, std::size_t k) {
  const std::vector<Point>& rk = rings[k];
  if (!ring_is_simple(idx[k])) return fmt::format("{}. delik kendini kesiyor", k);
  if (ring_has_spike(rk)) return fmt::format("zero-area spike (spike/cut line) in hole {}", k);
  if (ring_touches_itself(rk))
    return fmt::format("{}. delik kendine dokunuyor — iç kısım bölünüyor", k);
  if (rings_cross(idx[0], idx[k])) return fmt::format("{}. delik dış ring'i kesiyor", k);
  if ((rings[0].size() < 3 && !rk.empty()) || !inside_outer[k]) {
    return fmt::format("hole {} lies partly or wholly outside the outer ring", k);
  }
  return std::nullopt;
}

// The first point of b lies inside a, a ring of more than 2 points.
bool first_point_inside(const std::vector<Point>& a, RingIndex& ia, const std::vector<Point>& b) {
  return a.size() > 2 && !b.empty() && point_in_ring(b[0], ia);
}

// The ring's points as bits, so that -0 and 0 (and NaNs) differ.
std::pair<std::uint64_t, std::uint64_t> point_bits(Point p) {
  return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y)};
}

// Per ring, the first ring with the same points bit for bit in the same
// order (itself when none), and per ring that is first, the next such ring
// (the ring itself when none).
struct IdenticalRings {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;
};

IdenticalRings identical_rings(std::span<const std::span<const Point>> rings) {
  const std::size_t n = rings.size();
  auto less = [&](std::uint32_t a, std::uint32_t b) {
    if (rings[a].size() != rings[b].size()) return rings[a].size() < rings[b].size();
    for (std::size_t k = 0; k < rings[a].size(); ++k) {
      const auto pa = point_bits(rings[a][k]);
      const auto pb = point_bits(rings[b][k]);
      if (pa != pb) return pa < pb;
    }
    return a < b;
  };
  auto same = [&](std::uint32_t a, std::uint32_t b) {
    return std::equal(rings[a].begin(), rings[a].end(), rings[b].begin(), rings[b].end(),
                      [](Point p, Point q) { return point_bits(p) == point_bits(q); });
  };
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(), less);
  IdenticalRings out{std::vector<std::uint32_t>(n), std::vector<std::uint32_t>(n)};
  for (std::size_t at = 0; at < n;) {
    std::size_t end = at + 1;
    while (end < n && same(order[at], order[end])) ++end;
    const std::uint32_t head = order[at];  // the smallest number of its group
    for (std::size_t k = at; k < end; ++k) out.first[order[k]] = head;
    out.second[head] = end - at > 1 ? order[at + 1] : head;
    at = end;
  }
  return out;
}

// The reason for crossing or nested holes, by sweeping all holes at once.
// Settled only when no two holes cross (the outer optional is empty
// otherwise, or when the sweeps cannot be used); then the first nested pair
// (i, then j) gives the reason, and candidates for nesting come from one
// sweep over the first points instead of from every pair of boxes.
// Identical holes answer alike against every other hole, so among a group
// of them only the first takes part in the sweep (the first pair with
// another hole has it), and the group's own first pair is its first two,
// nested when the first point lies inside the ring by the even-odd test.
// Thousands of identical holes would otherwise each be a candidate for
// every first point.
std::optional<std::optional<std::string>> hole_pair_reason_by_sweep(
    const std::vector<std::vector<Point>>& rings, std::vector<RingIndex>& idx) {
  const std::size_t holes = rings.size() - 1;
  std::vector<std::span<const Point>> hole_rings(rings.begin() + 1, rings.end());
  const std::vector<Box> everywhere(holes, Box{-kInfinity, -kInfinity, kInfinity, kInfinity});
  const std::optional<bool> crossing = rings_cross_by_sweep(hole_rings, everywhere);
  if (!crossing || *crossing) return std::nullopt;

  const IdenticalRings identical = identical_rings(hole_rings);
  std::optional<std::pair<std::size_t, std::size_t>> first;
  auto consider = [&](std::size_t a, std::size_t b) {  // hole numbers
    const std::pair<std::size_t, std::size_t> pair{std::min(a, b), std::max(a, b)};
    if (!first || pair < *first) first = pair;
  };
  std::vector<std::uint32_t> hole_of;  // the first hole of each group - 1
  std::vector<std::span<const Point>> group_rings;
  for (std::uint32_t h = 0; h < holes; ++h) {
    if (identical.first[h] != h) continue;
    hole_of.push_back(h);
    group_rings.push_back(hole_rings[h]);
    const std::uint32_t next = identical.second[h];
    if (next != h && rings[h + 1].size() > 2 && point_in_ring(rings[h + 1][0], idx[h + 1]))
      consider(h + 1, next + 1);
  }

  std::vector<OwnedPoint> firsts;  // ring: group number
  for (std::size_t g = 0; g < group_rings.size(); ++g) {
    if (!group_rings[g].empty())
      firsts.push_back(OwnedPoint{group_rings[g][0], static_cast<std::uint32_t>(g)});
  }
  const auto candidates = even_odd_candidates_by_sweep(firsts, group_rings);
  if (!candidates) return std::nullopt;
  // The first points each group's ring of more than 2 points may hold.
  std::vector<std::vector<std::uint32_t>> asked(group_rings.size());
  for (std::size_t q = 0; q < firsts.size(); ++q) {
    for (const std::uint32_t g : (*candidates)[q]) {
      if (group_rings[g].size() > 2) asked[g].push_back(static_cast<std::uint32_t>(q));
    }
  }
  for (std::size_t g = 0; g < group_rings.size(); ++g) {
    if (asked[g].empty()) continue;
    std::vector<Point> points;
    points.reserve(asked[g].size());
    for (const std::uint32_t q : asked[g]) points.push_back(firsts[q].p);
    const std::vector<bool> inside = points_in_ring(points, idx[hole_of[g] + 1]);
    for (std::size_t n = 0; n < points.size(); ++n) {
      if (inside[n]) consider(hole_of[g] + 1, hole_of[firsts[asked[g][n]].ring] + 1);
    }
  }
  if (!first) return std::optional<std::string>{};
  return fmt::format("{}. ve {}. delikler iç içe", first->first, first->second);
}

// Crossing or nested holes; the pair that comes first (i, then j) decides.
std::optional<std::string> hole_pair_reason(const std::vector<std::vector<Point>>& rings,
                                            std::vector<RingIndex>& idx) {
  const std::size_t holes = rings.size() - 1;
  if (holes < 2) return std::nullopt;
  if (auto reason = hole_pair_reason_by_sweep(rings, idx)) return *reason;
  // Pair by pair over the pairs whose boxes, widened by the reach of the
  // even-odd test, overlap.
  std::vector<Box> reach(holes);
  for (std::size_t k = 1; k <= holes; ++k) reach[k - 1] = even_odd_reach(rings[k], idx[k].box);
  std::optional<std::pair<std::size_t, std::size_t>> best;
  std::string reason;
  for_each_overlapping_pair(reach, [&](std::size_t a, std::size_t b) {
    const std::size_t i = a + 1;
    const std::size_t j = b + 1;
    if (best && std::pair(i, j) >= *best) return;
    if (rings_cross(idx[i], idx[j])) {
      best = std::pair(i, j);
      reason = fmt::format("{}. ve {}. delikler birbirini kesiyor", i, j);
    } else if (first_point_inside(rings[i], idx[i], rings[j]) ||
               first_point_inside(rings[j], idx[j], rings[i])) {
      best = std::pair(i, j);
      reason = fmt::format("{}. ve {}. delikler iç içe", i, j);
    }
  });
  if (!best) return std::nullopt;
  return reason;
}

using Contact = std::tuple<std::size_t, std::size_t, std::size_t>;  // i, j, c

// The touching pairs of rings (i < j, c contact points) in ascending
// order, pair by pair over the pairs whose boxes overlap. Among any n
// touching pairs one fails the judgement (c >= 2, or n edges on n rings
// close a cycle), so only the n smallest touching pairs are kept.
std::vector<Contact> ring_contacts_pairwise(const std::vector<std::vector<Point>>& rings,
                                            std::vector<RingIndex>& idx) {
  const std::size_t n = rings.size();
  std::vector<Box> boxes(n);
  for (std::size_t k = 0; k < n; ++k) boxes[k] = idx[k].box;
  std::priority_queue<Contact> smallest;
  for_each_overlapping_pair(boxes, [&](std::size_t i, std::size_t j) {
    if (smallest.size() == n &&
        std::pair(i, j) > std::pair(std::get<0>(smallest.top()), std::get<1>(smallest.top()))) {
      return;
    }
    const std::size_t c = contact_point_count(idx[i], idx[j]);
    if (c == 0) return;
    smallest.emplace(i, j, c);
    if (smallest.size() > n) smallest.pop();
  });
  std::vector<Contact> contacts;
  contacts.reserve(smallest.size());
  while (!smallest.empty()) {
    contacts.push_back(smallest.top());
    smallest.pop();
  }
  std::reverse(contacts.begin(), contacts.end());
  return contacts;
}

// Ring contacts: two rings may touch at one point, and the touching rings
// may not form a cycle; either would split the interior.
std::optional<std::string> contact_reason(const std::vector<std::vector<Point>>& rings,
                                          std::vector<RingIndex>& idx) {
  const std::size_t n = rings.size();
  if (n < 2) return std::nullopt;
  std::vector<Contact> contacts;
  if (const std::optional<std::vector<RingContact>> swept = ring_contacts_by_sweep(rings)) {
    contacts.reserve(swept->size());
    for (const RingContact& c : *swept) contacts.emplace_back(c.first, c.second, c.points);
  } else {
    contacts = ring_contacts_pairwise(rings, idx);
  }

  // The pairs are judged in order (i, then j); the first failure decides.
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (const auto& [i, j, c] : contacts) {
    if (c >= 2) {
      return fmt::format("{} ile {} birden fazla noktada ({}) dokunuyor — iç kısım bölünüyor",
                         ring_name(i), ring_name(j), c);
    }
    const std::size_t ri = find_root(parent, i);
    const std::size_t rj = find_root(parent, j);
    if (ri == rj) {
      return fmt::format(
          "ring temasları çevrim oluşturuyor ({} ile {} teması zinciri kapatıyor) — iç kısım "
          "bölünüyor",
          ring_name(i), ring_name(j));
    }
    parent[ri] = rj;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> polygon_invalidity_reason(const std::vector<std::vector<Point>>& rings) {
  if (rings.empty()) return std::nullopt;
  std::vector<RingIndex> idx;
  idx.reserve(rings.size());
  for (const auto& r : rings) idx.push_back(make_ring_index(r));

  if (auto reason = outer_ring_reason(rings[0], idx[0])) return reason;
  if (rings.size() > 1) {
    const std::vector<bool> inside_outer = holes_inside_outer_ring(rings, idx[0]);
    for (std::size_t k = 1; k < rings.size(); ++k) {
      if (auto reason = hole_reason(rings, idx, inside_outer, k)) return reason;
    }
  }
  if (auto reason = hole_pair_reason(rings, idx)) return reason;
  return contact_reason(rings, idx);
}

}  // namespace gtfs_pipeline::k1_parse

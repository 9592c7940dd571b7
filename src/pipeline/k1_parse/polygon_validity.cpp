#include "pipeline/k1_parse/polygon_validity.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <queue>
#include <tuple>

#include <fmt/format.h>

#include "pipeline/k1_parse/polygon_box_index.hpp"
#include "pipeline/k1_parse/polygon_ring_index.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How far beyond a ring's box the rounded even-odd crossing abscissa can
// land: a few roundings relative to the largest |x| (2^-46 is 128 ulps of
// it), plus an underflowed product magnified by the division by the
// smallest y-extent of an edge. Beyond kEvenOddSlackLimit differences may
// overflow and no bound is used.
constexpr double kEvenOddRelativeSlack = 0x1p-46;
constexpr double kSmallestSubnormal = 0x1p-1074;
constexpr double kEvenOddAbsoluteSlack = 0x1p-1060;
constexpr double kEvenOddSlackLimit = 1e300;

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

std::optional<std::string> hole_reason(const std::vector<std::vector<Point>>& rings,
                                       std::vector<RingIndex>& idx, std::size_t k) {
  const std::vector<Point>& rk = rings[k];
  if (!ring_is_simple(idx[k])) return fmt::format("{}. delik kendini kesiyor", k);
  if (ring_has_spike(rk)) return fmt::format("zero-area spike (spike/cut line) in hole {}", k);
  if (ring_touches_itself(rk)) return fmt::format("{}. delik kendine dokunuyor — iç kısım bölünüyor", k);
  if (rings_cross(idx[0], idx[k])) return fmt::format("{}. delik dış ring'i kesiyor", k);
  if ((rings[0].size() < 3 && !rk.empty()) || !all_points_in_ring(rk, idx[0])) {
    return fmt::format("hole {} lies partly or wholly outside the outer ring", k);
  }
  return std::nullopt;
}

// The first point of b lies inside a, a ring of more than 2 points.
bool first_point_inside(const std::vector<Point>& a, RingIndex& ia, const std::vector<Point>& b) {
  return a.size() > 2 && !b.empty() && point_in_ring(b[0], ia);
}

// Crossing or nested holes; the pair that comes first (i, then j) decides.
std::optional<std::string> hole_pair_reason(const std::vector<std::vector<Point>>& rings,
                                            std::vector<RingIndex>& idx) {
  const std::size_t holes = rings.size() - 1;
  if (holes < 2) return std::nullopt;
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

std::size_t find_set(std::vector<std::size_t>& parent, std::size_t x) {
  std::size_t root = x;
  while (parent[root] != root) root = parent[root];
  while (parent[x] != root) {
    const std::size_t next = parent[x];
    parent[x] = root;
    x = next;
  }
  return root;
}

// Ring contacts: two rings may touch at one point, and the touching rings
// may not form a cycle; either would split the interior.
std::optional<std::string> contact_reason(const std::vector<std::vector<Point>>& rings,
                                          std::vector<RingIndex>& idx) {
  const std::size_t n = rings.size();
  std::vector<Box> boxes(n);
  for (std::size_t k = 0; k < n; ++k) boxes[k] = idx[k].box;
  // The pairs are judged in order (i, then j) and the verdict stops at the
  // first failure. Among any n touching pairs one fails (c >= 2, or n edges
  // on n rings close a cycle), so the n smallest touching pairs suffice.
  using Contact = std::tuple<std::size_t, std::size_t, std::size_t>;  // i, j, c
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

  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (const auto& [i, j, c] : contacts) {
    if (c >= 2) {
      return fmt::format("{} ile {} birden fazla noktada ({}) dokunuyor — iç kısım bölünüyor",
                         ring_name(i), ring_name(j), c);
    }
    const std::size_t ri = find_set(parent, i);
    const std::size_t rj = find_set(parent, j);
    if (ri == rj) {
      return fmt::format(
          "ring temasları çevrim oluşturuyor ({} ile {} teması zinciri kapatıyor) — iç kısım bölünüyor",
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
  for (std::size_t k = 1; k < rings.size(); ++k) {
    if (auto reason = hole_reason(rings, idx, k)) return reason;
  }
  if (auto reason = hole_pair_reason(rings, idx)) return reason;
  return contact_reason(rings, idx);
}

}  // namespace gtfs_pipeline::k1_parse

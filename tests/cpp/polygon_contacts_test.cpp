#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_contacts.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using Ring = std::vector<Point>;
using Contacts = std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>;

Contacts as_tuples(const std::vector<RingContact>& contacts) {
  Contacts out;
  for (const RingContact& c : contacts) out.emplace_back(c.first, c.second, c.points);
  return out;
}

// Points of either ring that equal a point of the other or lie on one of
// its segments, counted once each.
std::uint32_t naive_contact_count(const Ring& a, const Ring& b) {
  auto on = [](Point v, const Ring& r) {
    for (const Point& q : r)
      if (points_equal(v, q)) return true;
    for (std::size_t k = 0; k + 1 < r.size(); ++k)
      if (point_on_segment(v, r[k], r[k + 1])) return true;
    return false;
  };
  std::vector<Point> found;
  auto record = [&](Point v) {
    if (std::none_of(found.begin(), found.end(), [&](Point f) { return points_equal(f, v); }))
      found.push_back(v);
  };
  for (const Point& v : a)
    if (on(v, b)) record(v);
  for (const Point& v : b)
    if (on(v, a)) record(v);
  return static_cast<std::uint32_t>(found.size());
}

// The touching pairs in order, up to and including the first that closes a
// cycle of touching rings; `cycle` tells whether one did.
Contacts naive_contacts_until_cycle(const std::vector<Ring>& rings, bool& cycle) {
  cycle = false;
  std::vector<std::size_t> parent(rings.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto root = [&](std::size_t x) {
    while (parent[x] != x) x = parent[x];
    return x;
  };
  Contacts out;
  for (std::uint32_t i = 0; i < rings.size(); ++i) {
    for (std::uint32_t j = i + 1; j < rings.size(); ++j) {
      const std::uint32_t c = naive_contact_count(rings[i], rings[j]);
      if (c == 0) continue;
      out.emplace_back(i, j, c);
      cycle = root(i) == root(j);
      if (cycle) return out;
      parent[root(i)] = root(j);
    }
  }
  return out;
}

TEST(PolygonContacts, PointOnTwoOverlappingEdgesTouchesOnlyItsOwner) {
  // B's bottom edge lies along A's top edge; C's vertex (2,1) lies inside
  // both edges. A and B touch at B's two lower corners; C touches each of
  // them once, but (2,1) is no contact of A with B.
  const std::vector<Ring> rings{
      {{0, 0}, {4, 0}, {4, 1}, {0, 1}, {0, 0}},
      {{1, 1}, {3, 1}, {3, 2}, {1, 2}, {1, 1}},
      {{2, 1}, {2.5, 1.5}, {1.5, 1.5}, {2, 1}},
  };
  const std::optional<std::vector<RingContact>> contacts = ring_contacts_by_sweep(rings);
  ASSERT_TRUE(contacts);
  EXPECT_EQ(as_tuples(*contacts), (Contacts{{0, 1, 2}, {0, 2, 1}, {1, 2, 1}}));
}

TEST(PolygonContacts, ManyRingsThroughOnePointStopAtTheFirstCycle) {
  // Thin triangles around (0,0), each with a corner there: every pair
  // touches, and (1,2) closes the first cycle.
  std::vector<Ring> rings;
  for (int k = 0; k < 50; ++k) {
    const double x = 2.0 * k;
    rings.push_back({{0, 0}, {x + 1, 100}, {x + 2, 100}, {0, 0}});
  }
  const std::optional<std::vector<RingContact>> contacts = ring_contacts_by_sweep(rings);
  ASSERT_TRUE(contacts);
  const Contacts got = as_tuples(*contacts);
  ASSERT_GE(got.size(), 50u);
  EXPECT_EQ(got[48], std::make_tuple(0u, 49u, 1u));
  EXPECT_EQ(got[49], std::make_tuple(1u, 2u, 1u));
}

Ring random_small_ring(std::mt19937& rng) {
  std::uniform_int_distribution<int> coord(0, 8);
  const double x = coord(rng);
  const double y = coord(rng);
  const double w = 1 + rng() % 3;
  const double h = 1 + rng() % 3;
  Ring r;
  switch (rng() % 4) {
    case 0:
      r = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
      break;
    case 1:
      r = {{x, y}, {x + w, y + h}, {x, y + 2 * h}};
      break;
    case 2:
      r = {{x + w, y}, {x + 2 * w, y + h}, {x + w, y + 2 * h}, {x, y + h}};
      break;
    default:
      r = {{x, y}, {x + 2 * w, y}, {x + 2 * w, y + 1}, {x + w, y + 1}, {x + w, y + h}, {x, y + h}};
      break;
  }
  // Points halfway along some edges: vertices inside other rings' edges.
  Ring out;
  for (std::size_t k = 0; k < r.size(); ++k) {
    out.push_back(r[k]);
    const Point n = r[(k + 1) % r.size()];
    if (rng() % 3 == 0) out.push_back({(r[k].x + n.x) / 2, (r[k].y + n.y) / 2});
  }
  if (rng() % 6 != 0) out.push_back(out.front());  // mostly closed
  return out;
}

TEST(PolygonContacts, MatchPairwiseCountsUpToTheFirstCycle) {
  std::mt19937 rng(555);
  std::size_t compared = 0;
  for (int iter = 0; iter < 1500; ++iter) {
    std::vector<Ring> rings(2 + rng() % 10);
    for (Ring& r : rings) r = random_small_ring(rng);
    const std::optional<std::vector<RingContact>> swept = ring_contacts_by_sweep(rings);
    if (!swept) continue;  // too many crossing edges to set aside
    ++compared;
    bool cycle = false;
    const Contacts expected = naive_contacts_until_cycle(rings, cycle);
    const Contacts got = as_tuples(*swept);
    ASSERT_TRUE(cycle ? got.size() >= expected.size() : got.size() == expected.size()) << iter;
    ASSERT_EQ(Contacts(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected)
        << iter;
  }
  EXPECT_GT(compared, 1000u);
}

}  // namespace

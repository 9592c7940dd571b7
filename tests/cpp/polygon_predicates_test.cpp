/*
 * Checks the polygon predicates of the GeoJSON parser against plain definitions that test every
 * pair of points or edges. Hand-made rings pin down single answers. Seeded random rings, hostile
 * shapes (stars, fans, combs, saws), points a few ulps off edges and coordinates scaled past the
 * exact range then compare the indexed and swept versions with the naive_ helpers, case by case.
 * naive_reason sets the order in which polygon_invalidity_reason must report the first reason a
 * polygon is invalid. Counters at the end of the random tests require that the generators reached
 * enough simple, touching, crossing, nested and valid cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_even_odd.hpp"
#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"
#include "pipeline/k1_parse/geojson/polygon_ring_index.hpp"
#include "pipeline/k1_parse/geojson/polygon_validity.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using Ring = std::vector<Point>;

// Only a proper crossing counts: shared end points, an end point on the other segment, collinear
// overlap and identical segments all give false. Each case also runs with the two segments
// swapped, since the answer must not depend on their order.
TEST(PolygonPredicates, SegmentsCrossOnlyProperly) {
  const struct {
    Point p1, p2, q1, q2;
    bool cross;
    const char* what;
  } cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, "X"},
      {{0, 0}, {2, 2}, {2, 2}, {3, 0}, false, "shared end point"},
      {{0, 0}, {2, 0}, {1, 0}, {1, 5}, false, "T: end point on the other segment"},
      {{0, 0}, {4, 0}, {2, 0}, {6, 0}, false, "collinear overlap"},
      {{0, 0}, {1, 1}, {2, 0}, {3, 1}, false, "apart"},
      {{0, 0}, {2, 2}, {2, 2}, {0, 0}, false, "same segment"},
      // q passes one ulp above p2's end: a proper crossing that a plain
      // floating-point orientation misses.
      {{0.5, 0.5},
       {12, 12},
       {0.5, 0.5000000000000001},
       {24, 23.999999999999996},
       true,
       "near-collinear"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(segments_cross(c.p1, c.p2, c.q1, c.q2), c.cross) << c.what;
    EXPECT_EQ(segments_cross(c.q1, c.q2, c.p1, c.p2), c.cross) << c.what << " (swapped)";
  }
}

TEST(PolygonPredicates, RingShapes) {
  const Ring square{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  const Ring triangle{{0, 0}, {4, 0}, {2, 3}, {0, 0}};
  const Ring bow_tie{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}};
  // Passes through (1,1) twice. No two edges cross properly, so the ring is simple, yet it touches
  // itself.
  const Ring figure_eight{{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}, {1, 1}, {0, 0}};
  // Vertex (3,0) lies on the far edge (0,0)-(6,0).
  const Ring vertex_on_edge{{0, 0}, {6, 0}, {6, 6}, {3, 0}, {0, 6}, {0, 0}};
  // Open ring whose first and last edges cross: that pair is not tested.
  const Ring open_first_last{{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, -1}};
  // Runs up to (4,6) and back along the same line, which encloses no area: a spike.
  const Ring spike{{0, 0}, {4, 0}, {4, 4}, {4, 6}, {4, 4}, {0, 4}, {0, 0}};

  EXPECT_TRUE(ring_is_simple(square));
  EXPECT_TRUE(ring_is_simple(triangle));
  EXPECT_FALSE(ring_is_simple(bow_tie));
  EXPECT_TRUE(ring_is_simple(figure_eight));
  EXPECT_TRUE(ring_is_simple(open_first_last));
  Ring open_longer = open_first_last;
  open_longer.insert(open_longer.begin(), Point{-1, -1});  // now edges 1 and 4 cross
  EXPECT_FALSE(ring_is_simple(open_longer));

  EXPECT_FALSE(ring_touches_itself(square));
  EXPECT_FALSE(ring_touches_itself(triangle));
  EXPECT_TRUE(ring_touches_itself(figure_eight));
  EXPECT_TRUE(ring_touches_itself(vertex_on_edge));

  EXPECT_FALSE(ring_has_spike(square));
  EXPECT_FALSE(ring_has_spike(figure_eight));
  EXPECT_TRUE(ring_has_spike(spike));

  const Ring shifted{{2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}};
  const Ring far_away{{10, 10}, {11, 10}, {11, 11}, {10, 10}};
  EXPECT_TRUE(rings_cross(square, shifted));
  EXPECT_FALSE(rings_cross(square, far_away));
  // A one-point ring has no segment, so it crosses nothing.
  EXPECT_FALSE(rings_cross(square, Ring{{1, 1}}));
}

// The sign follows the winding: counter-clockwise gives a positive area, and the same square
// clockwise gives an equal negative one. A two-point ring encloses nothing and gives exactly 0.
TEST(PolygonPredicates, SignedAreaOfUnitSquares) {
  const Ring equator{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  EXPECT_NEAR(ring_signed_area_km2(equator), 12308.8, 0.05);
  const Ring clockwise{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  EXPECT_NEAR(ring_signed_area_km2(clockwise), -12308.8, 0.05);
  EXPECT_EQ(ring_signed_area_km2(Ring{{0, 0}, {5, 5}}), 0.0);
}

// ---- Cross-check of the indexed ring predicates against the definitions,
// evaluated pair by pair, on random rings over a small integer grid (many
// collinear, touching and repeated points).

bool naive_is_simple(const Ring& r) {
  // e is the number of edges. With fewer than four edges, the only non-adjacent pair is the first
  // edge with the last, which is skipped, so the ring counts as simple.
  const std::size_t e = r.empty() ? 0 : r.size() - 1;
  if (e < 4) return true;
  for (std::size_t i = 0; i < e; ++i) {
    // j starts at i + 2 because neighbouring edges share a point and cannot cross properly. The
    // first and last edges meet at the closing point, so they are skipped too.
    for (std::size_t j = i + 2; j < e; ++j) {
      if (i == 0 && j == e - 1) continue;
      if (segments_cross(r[i], r[i + 1], r[j], r[j + 1])) return false;
    }
  }
  return true;
}

// Reduces the ring to its cycle v of m distinct points. It reports a touch when a point recurs at
// non-neighbouring places, or when a point lies on an edge that is not near it. For figure_eight,
// v is (0,0),(2,0),(1,1),(0,2),(2,2),(1,1), so m is 6 and (1,1) sits at places 2 and 5, three
// apart: it touches.
bool naive_touches(const Ring& r) {
  Ring v;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    // Consecutive repeats count as one point.
    if (i > 0 && points_equal(r[i], r[i - 1])) continue;
    v.push_back(r[i]);
  }
  // The closing repeat is dropped so that the cycle wraps by index arithmetic alone.
  if (!v.empty() && points_equal(v.back(), v.front())) v.pop_back();
  const std::size_t m = v.size();
  // With three or fewer distinct points, no pair is far enough apart to touch.
  if (m < 4) return false;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t k = i + 2; k < m && k - i <= m - 2; ++k)
      if (points_equal(v[i], v[k])) return true;
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t k = 1; k <= m; ++k) {
      // oa and ob are how far the edge's two ends lie after j around the cycle. Both must be
      // between 2 and m - 2, which leaves out the two edges at v[j] and the edge just beyond each
      // of them.
      const std::size_t oa = (k - 1 + m - j) % m;
      const std::size_t ob = (k % m + m - j) % m;
      if (oa >= 2 && oa <= m - 2 && ob >= 2 && ob <= m - 2 &&
          point_on_segment(v[j], v[k - 1], v[k % m]))
        return true;
    }
  }
  return false;
}

// The comparisons are strict, so boxes that share only a side or a corner are not disjoint, and
// rings meeting there are still checked.
bool naive_boxes_disjoint(const Ring& a, const Ring& b) {
  const Box x = ring_box(a);
  const Box y = ring_box(b);
  return x.min_x > y.max_x || y.min_x > x.max_x || x.min_y > y.max_y || y.min_y > x.max_y;
}

// Only edges between consecutive points are tested, so an open ring is not closed here; fewer than
// two points give no edge.
bool naive_rings_cross(const Ring& a, const Ring& b) {
  if (a.size() < 2 || b.size() < 2 || naive_boxes_disjoint(a, b)) return false;
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    for (std::size_t j = 0; j + 1 < b.size(); ++j)
      if (segments_cross(a[i], a[i + 1], b[j], b[j + 1])) return true;
  return false;
}

// Toggles once for each edge that even_odd_edge_flips reports. It pairs point i with i - 1 and
// point 0 with the last point, so an open ring is read as closed; for a closed ring that extra
// edge has zero length.
bool naive_inside(Point p, const Ring& r) {
  bool inside = false;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (even_odd_edge_flips(p, r[i], r[i == 0 ? r.size() - 1 : i - 1])) inside = !inside;
  return inside;
}

// Also tries the wrap-around edge, as naive_inside does.
bool naive_on_ring(Point p, const Ring& r) {
  for (std::size_t i = 0; i < r.size(); ++i)
    if (point_on_segment(p, r[i], r[i == 0 ? r.size() - 1 : i - 1])) return true;
  return false;
}

// Counts the distinct points of either ring that equal a point of the other or lie on one of its
// consecutive-point edges. A point found from both sides is recorded once.
std::size_t naive_contacts(const Ring& a, const Ring& b) {
  std::vector<Point> found;
  auto touches = [](Point v, const Ring& r) {
    for (const Point& q : r)
      if (points_equal(v, q)) return true;
    for (std::size_t k = 0; k + 1 < r.size(); ++k)
      if (point_on_segment(v, r[k], r[k + 1])) return true;
    return false;
  };
  auto record = [&](Point v) {
    for (const Point& f : found)
      if (points_equal(f, v)) return;
    found.push_back(v);
  };
  for (const Point& v : a)
    if (touches(v, b)) record(v);
  for (const Point& v : b)
    if (touches(v, a)) record(v);
  return found.size();
}

// The label that the reason texts use for ring k: ring 0 is the outer ring, and the rest are
// numbered holes.
std::string name(std::size_t k) { return k == 0 ? "dış ring" : std::to_string(k) + ". delik"; }

// The checks run in a fixed order, and the first that fails gives the answer. First comes the
// outer ring alone, then each hole alone and against the outer ring, then each pair of holes, then
// contacts among all rings. polygon_invalidity_reason must return the same text, so reordering the
// checks changes which reason a polygon gets.
std::optional<std::string> naive_reason(const std::vector<Ring>& rings) {
  if (rings.empty()) return std::nullopt;
  const Ring& r0 = rings[0];
  if (!naive_is_simple(r0)) return "dış ring kendini kesiyor";
  if (ring_has_spike(r0)) return "zero-area spike (spike/cut line) on the outer ring";
  if (naive_touches(r0)) return "dış ring kendine dokunuyor — iç kısım bölünüyor";
  const std::size_t h = rings.size() - 1;
  for (std::size_t k = 1; k <= h; ++k) {
    const Ring& rk = rings[k];
    const std::string ks = std::to_string(k);
    if (!naive_is_simple(rk)) return ks + ". delik kendini kesiyor";
    if (ring_has_spike(rk)) return "zero-area spike (spike/cut line) in hole " + ks;
    if (naive_touches(rk)) return ks + ". delik kendine dokunuyor — iç kısım bölünüyor";
    if (naive_rings_cross(r0, rk)) return ks + ". delik dış ring'i kesiyor";
    // An outer ring of fewer than three points holds nothing, so any non-empty hole lies outside
    // it. Points on the outer ring's edges count as within.
    bool outside = r0.size() < 3 && !rk.empty();
    for (const Point& p : rk) outside = outside || (!naive_inside(p, r0) && !naive_on_ring(p, r0));
    if (outside) return "hole " + ks + " lies partly or wholly outside the outer ring";
  }
  for (std::size_t i = 1; i <= h; ++i) {
    for (std::size_t j = i + 1; j <= h; ++j) {
      const std::string ij = std::to_string(i) + ". ve " + std::to_string(j) + ". delikler ";
      if (naive_rings_cross(rings[i], rings[j])) return ij + "birbirini kesiyor";
      // Only each hole's first point is tested against the other hole, and only a hole of more
      // than two points can hold it.
      const bool nested =
          (rings[i].size() > 2 && !rings[j].empty() && naive_inside(rings[j][0], rings[i])) ||
          (rings[j].size() > 2 && !rings[i].empty() && naive_inside(rings[i][0], rings[j]));
      if (nested) return ij + "iç içe";
    }
  }
  std::vector<std::size_t> parent(h + 1);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto root = [&](std::size_t x) {
    while (parent[x] != x) x = parent[x];
    return x;
  };
  for (std::size_t i = 0; i <= h; ++i) {
    for (std::size_t j = i + 1; j <= h; ++j) {
      // Rings whose boxes lie apart cannot share a point.
      if (naive_boxes_disjoint(rings[i], rings[j])) continue;
      const std::size_t c = naive_contacts(rings[i], rings[j]);
      if (c >= 2)
        return name(i) + " ile " + name(j) + " birden fazla noktada (" + std::to_string(c) +
               ") dokunuyor — iç kısım bölünüyor";
      // A single contact joins two rings in a union-find forest, and a contact between rings
      // already joined closes a cycle. For example, if the outer ring touches holes 1 and 2 once
      // each and then hole 1 touches hole 2, the check fails at that third contact.
      if (c == 1) {
        if (root(i) == root(j))
          return "ring temasları çevrim oluşturuyor (" + name(i) + " ile " + name(j) +
                 " teması zinciri kapatıyor) — iç kısım bölünüyor";
        parent[root(i)] = root(j);
      }
    }
  }
  return std::nullopt;
}

// The length is drawn from [min_len, max_len] and each coordinate from the integers 0..grid,
// shifted by offset. A small grid makes repeated and collinear points common, and three times in
// four the first point is repeated to close the ring.
Ring random_ring(std::mt19937& rng, int grid, std::size_t min_len, std::size_t max_len,
                 Point offset) {
  std::uniform_int_distribution<std::size_t> len(min_len, max_len);
  std::uniform_int_distribution<int> coord(0, grid);
  Ring r(len(rng));
  for (Point& p : r) p = Point{offset.x + coord(rng), offset.y + coord(rng)};
  if (!r.empty() && rng() % 4 != 0) r.push_back(r.front());  // mostly closed
  return r;
}

TEST(PolygonPredicates, IndexedPredicatesMatchPairwiseDefinitions) {
  std::mt19937 rng(12345);
  for (int iter = 0; iter < 3000; ++iter) {
    // Grids run from 2 to 6, and b is shifted by 0, 1 or 2 so that the rings overlap partly or
    // wholly.
    const int grid = 2 + iter % 5;
    const Ring a = random_ring(rng, grid, 0, 40, {0, 0});
    const Ring b = random_ring(rng, grid, 0, 40, {static_cast<double>(iter % 3), 0});
    ASSERT_EQ(ring_is_simple(a), naive_is_simple(a)) << iter;
    ASSERT_EQ(ring_touches_itself(a), naive_touches(a)) << iter;
    ASSERT_EQ(rings_cross(a, b), naive_rings_cross(a, b)) << iter;
    RingIndex ia = make_ring_index(a);
    RingIndex ib = make_ring_index(b);
    ASSERT_EQ(contact_point_count(ia, ib), naive_contacts(a, b)) << iter;
    // The batch query and the single-point query are both checked against the definition.
    const std::vector<bool> inside = points_in_ring(b, ia);
    for (std::size_t k = 0; k < b.size(); ++k) {
      ASSERT_EQ(point_in_ring(b[k], ia), naive_inside(b[k], a)) << iter;
      ASSERT_EQ(inside[k], naive_inside(b[k], a)) << iter;
    }
  }
}

// ---- Larger rings of the shapes that defeat bounding boxes, on integer
// grids so that points repeat, edges overlap and vertices fall on edges.

Ring closed(Ring r) {
  // r must not be empty.
  r.push_back(r.front());
  return r;
}

// Out from a centre to a tip and back, spoke after spoke.
Ring star_ring(std::mt19937& rng, std::size_t spokes, int grid) {
  // Every spoke starts at the centre, so the centre recurs once per spoke and edges overlap there.
  const Point centre{static_cast<double>(grid / 2), static_cast<double>(grid / 2)};
  std::uniform_int_distribution<int> coord(0, grid);
  Ring r;
  for (std::size_t k = 0; k < spokes; ++k) {
    r.push_back(centre);
    r.push_back(Point{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))});
  }
  return closed(r);
}

// Grid points around a centre sorted by angle: simple, or touching itself
// where points share a ray.
Ring fan_ring(std::mt19937& rng, std::size_t n, int grid) {
  std::uniform_int_distribution<int> coord(-grid, grid);
  Ring r(n);
  for (Point& p : r) p = Point{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
  // Sorting by angle and then by distance from the origin puts the points of one ray in outward
  // order. Equal angles are what make the ring touch itself.
  std::sort(r.begin(), r.end(), [](Point a, Point b) {
    const double ta = std::atan2(a.y, a.x);
    const double tb = std::atan2(b.y, b.x);
    return ta < tb || (ta == tb && std::hypot(a.x, a.y) < std::hypot(b.x, b.y));
  });
  return closed(r);
}

// Teeth of width 1 and gap 1 rising from a base; `lean` shifts each tip to
// the right (0: a comb; more than the base: a saw whose boxes all overlap).
Ring comb_ring(std::size_t teeth, double height, double lean, Point at) {
  // The ring starts one unit below the base and runs along the teeth, four points each. It then
  // drops back below the base before closing.
  Ring r{{at.x, at.y - 1}};
  for (std::size_t k = 0; k < teeth; ++k) {
    const double x = at.x + 2.0 * static_cast<double>(k);
    r.push_back({x, at.y});
    r.push_back({x + lean, at.y + height});
    r.push_back({x + lean + 1, at.y + height});
    r.push_back({x + 1, at.y});
  }
  r.push_back({at.x + 2.0 * static_cast<double>(teeth), at.y - 1});
  return closed(r);
}

// Small damage: a swapped pair, a repeated or moved point, a point moved
// onto another one, or the closing point dropped.
void damage(Ring& r, std::mt19937& rng, int grid) {
  if (r.size() < 3) return;
  // k lies in 1..size - 2, so r[k + 1] exists for the swap.
  const std::size_t k = 1 + rng() % (r.size() - 2);
  std::uniform_int_distribution<int> coord(0, grid);
  switch (rng() % 5) {
    case 0:
      std::swap(r[k], r[k + 1]);
      break;
    case 1:
      r.insert(r.begin() + static_cast<std::ptrdiff_t>(k), r[k]);
      break;
    case 2:
      r[k] = Point{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
      break;
    case 3:
      r[k] = r[rng() % r.size()];
      break;
    default:
      // Drops the closing point, which leaves the ring open.
      r.pop_back();
      break;
  }
}

Ring hostile_ring(std::mt19937& rng, int kind) {
  // n spans 20..59 and grid spans 4..11. kind picks the shape, and zero to two rounds of damage
  // follow.
  const std::size_t n = 20 + rng() % 40;
  const int grid = 4 + static_cast<int>(rng() % 8);
  Ring r;
  switch (kind % 4) {
    case 0:
      r = star_ring(rng, n, grid);
      break;
    case 1:
      r = fan_ring(rng, 2 * n, grid);
      break;
    case 2:
      r = comb_ring(n / 2, 1 + rng() % 4, 0, {0, 0});
      break;
    default:
      r = comb_ring(n / 2, 1 + rng() % 4, static_cast<double>(n + rng() % 4), {0, 0});
      break;
  }
  for (std::size_t d = rng() % 3; d > 0; --d) damage(r, rng, grid);
  return r;
}

// Coordinates scaled by a power of two beyond the range where orientation
// is exact: the checks fall back to R-trees and must still agree.
constexpr double kBeyondExactRange[] = {0x1p-450, 0x1p520};

// Multiplying by a power of two is exact while results stay in the normal range, as they do for
// these small coordinates. So each answer matches the one for the unscaled ring.
Ring scaled(Ring r, double factor) {
  for (Point& p : r) p = Point{p.x * factor, p.y * factor};
  return r;
}

TEST(PolygonPredicates, HostileShapesMatchPairwiseDefinitions) {
  std::mt19937 rng(2024);
  std::size_t simple = 0;
  std::size_t touching = 0;
  std::size_t crossing = 0;
  for (int iter = 0; iter < 1200; ++iter) {
    Ring a = hostile_ring(rng, iter);
    Ring b = hostile_ring(rng, iter / 4 + 1);
    const Point shift{static_cast<double>(rng() % 5), static_cast<double>(rng() % 3)};
    for (Point& p : b) p = Point{p.x + shift.x, p.y + shift.y};
    // Every tenth iteration is scaled, alternating between the two factors: iteration 9 uses the
    // first, 19 the second and 29 the first again.
    if (iter % 10 == 9) {
      const double factor = kBeyondExactRange[iter % 20 / 10];
      a = scaled(a, factor);
      b = scaled(b, factor);
    }
    const bool is_simple = naive_is_simple(a);
    const bool touches = naive_touches(a);
    const bool cross = naive_rings_cross(a, b);
    ASSERT_EQ(ring_is_simple(a), is_simple) << iter;
    ASSERT_EQ(ring_touches_itself(a), touches) << iter;
    ASSERT_EQ(rings_cross(a, b), cross) << iter;
    // These totals require each of the three answers to come up true often enough for the
    // comparison to mean something.
    simple += is_simple;
    touching += touches;
    crossing += cross;

    // Every grid point over the ring's box (on edges, at vertices, outside).
    const Box box = ring_box(a);
    Ring queries = b;
    // The grid step is scaled along with the rings, so queries still fall on grid points, vertices
    // and edges.
    const double unit = iter % 10 == 9 ? kBeyondExactRange[iter % 20 / 10] : 1.0;
    for (double x = box.min_x - unit; x <= box.max_x + unit; x += unit)
      for (double y = box.min_y - unit; y <= box.max_y + unit; y += unit) queries.push_back({x, y});
    RingIndex ia = make_ring_index(a);
    const std::vector<bool> inside = points_in_ring(queries, ia);
    for (std::size_t k = 0; k < queries.size(); ++k)
      ASSERT_EQ(inside[k], naive_inside(queries[k], a)) << iter;
  }
  EXPECT_GT(simple, 200u);
  EXPECT_GT(touching, 200u);
  EXPECT_GT(crossing, 200u);
}

// Teeth that end in a point, leaning by `lean`: near a tip two edges lie
// within rounding distance of each other.
Ring pointed_ring(std::size_t teeth, double height, double lean, Point at) {
  // Teeth are 1.3 apart, and each is a single tip at lean + 0.5 to the right of its base point.
  // The ring ends below the base and is then closed.
  Ring r{{at.x, at.y - 1}};
  for (std::size_t k = 0; k < teeth; ++k) {
    const double x = at.x + 1.3 * static_cast<double>(k);
    r.push_back({x, at.y});
    r.push_back({x + lean + 0.5, at.y + height});
  }
  r.push_back({at.x + 1.3 * static_cast<double>(teeth), at.y});
  r.push_back({at.x + 1.3 * static_cast<double>(teeth), at.y - 1});
  return closed(r);
}

// Points a few ulps either side of the rounded crossing of long slanted
// edges, often next to a tip, where rounding decides the even-odd test.
TEST(PolygonPredicates, EvenOddAtRoundingDistanceMatchesPairwiseDefinition) {
  std::mt19937 rng(31337);
  for (int iter = 0; iter < 90; ++iter) {
    // Odd iterations use pointed teeth, leaning by 97.1 only when iter % 4 is 1 and upright
    // otherwise.
    Ring ring = iter % 2 == 0 ? comb_ring(40, 3.3, 97.1, {0.1 * iter, -7.3})
                              : pointed_ring(40, 3.3, 97.1 * (iter % 4 == 1), {0.1 * iter, -7.3});
    if (iter % 3 == 0)
      ring[ring.size() / 2].x += 1e7;    // a far vertex: edges with large rounding bounds
    if (iter % 3 == 1) ring.pop_back();  // open: the closing edge crosses teeth
    std::vector<Point> queries;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int q = 0; q < 300; ++q) {
      // Starting i at 1 picks the edge from ring[i - 1] to ring[i].
      const std::size_t i = 1 + rng() % (ring.size() - 1);
      const Point pi = ring[i];
      const Point pj = ring[i - 1];
      // A horizontal edge has no single crossing x for a given y.
      if (pi.y == pj.y) continue;
      // Mostly close to an end, where neighbouring edges meet.
      const double t = q % 2 == 0 ? unit(rng) : std::pow(unit(rng), 12.0);
      const double y = pi.y + (pj.y - pi.y) * t;
      double x = even_odd_crossing_x(y, pi, pj);
      // rng() % 5 - 2 is in -2..2, and only a negative value steps down. The next loop steps up
      // 0..2 times, so x moves a few ulps either way.
      for (int step = static_cast<int>(rng() % 5) - 2; step < 0; ++step)
        x = std::nextafter(x, -INFINITY);
      for (int step = static_cast<int>(rng() % 3); step > 0; --step)
        x = std::nextafter(x, INFINITY);
      queries.push_back({x, y});
    }
    RingIndex index = make_ring_index(ring);
    const std::vector<bool> inside = points_in_ring(queries, index);
    for (std::size_t k = 0; k < queries.size(); ++k)
      ASSERT_EQ(inside[k], naive_inside(queries[k], ring)) << iter;
  }
}

// Even iterations use a square of four corners, odd ones the same square with 24 points per side.
TEST(PolygonPredicates, ValidityReasonMatchesPairwiseDefinitions) {
  std::mt19937 rng(777);
  std::size_t with_reason = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    std::vector<Ring> rings;
    // A simple outer square, then small holes inside it that often touch,
    // cross or nest.
    if (iter % 2 == 0) {
      rings.push_back(Ring{{0, 0}, {12, 0}, {12, 12}, {0, 12}, {0, 0}});
    } else {
      // The same square with a point every half unit: large enough for trees.
      Ring outer;
      const Point corners[] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}};
      for (int side = 0; side < 4; ++side) {
        const Point a = corners[side];
        const Point b = corners[(side + 1) % 4];
        for (int step = 0; step < 24; ++step)
          outer.push_back(Point{a.x + (b.x - a.x) * step / 24, a.y + (b.y - a.y) * step / 24});
      }
      outer.push_back(outer.front());
      rings.push_back(outer);
    }
    // One iteration in three holds lattice diamonds and no other holes.
    if (iter % 3 == 0) {
      // Distinct diamonds on a 3 x 3 lattice touch their neighbours at
      // single vertices: chains and cycles of contacts.
      std::vector<int> cells(9);
      std::iota(cells.begin(), cells.end(), 0);
      std::shuffle(cells.begin(), cells.end(), rng);
      const std::size_t count = 3 + rng() % 5;
      for (std::size_t k = 0; k < count; ++k) {
        // Centres lie at 2, 4 or 6 and each diamond has half-width 1, so lattice neighbours share
        // a vertex. For example, the diamond at (2,2) reaches (3,2), where the one at (4,2)
        // starts.
        const Point c{2.0 + 2.0 * (cells[k] % 3), 2.0 + 2.0 * (cells[k] / 3)};
        rings.push_back(
            Ring{{c.x - 1, c.y}, {c.x, c.y - 1}, {c.x + 1, c.y}, {c.x, c.y + 1}, {c.x - 1, c.y}});
      }
    }
    const std::size_t holes = iter % 3 == 0 ? 0 : 1 + rng() % 6;
    for (std::size_t k = 0; k < holes; ++k) {
      const Point at{static_cast<double>(rng() % 10), static_cast<double>(rng() % 10)};
      // One hole in eight is a figure-eight that touches itself at (at.x + 1, at.y + 1). The rest
      // are rectangles with sides of 1..3 or random three- or four-point rings on a grid of 3.
      if (rng() % 8 == 0) {
        rings.push_back(Ring{at,
                             {at.x + 2, at.y},
                             {at.x + 1, at.y + 1},
                             {at.x, at.y + 2},
                             {at.x + 2, at.y + 2},
                             {at.x + 1, at.y + 1},
                             at});
      } else if (rng() % 2 == 0) {
        const double w = 1 + rng() % 3;
        const double hgt = 1 + rng() % 3;
        rings.push_back(Ring{at, {at.x + w, at.y}, {at.x + w, at.y + hgt}, {at.x, at.y + hgt}, at});
      } else {
        rings.push_back(random_ring(rng, 3, 3, 4, at));
      }
    }
    const auto expected = naive_reason(rings);
    ASSERT_EQ(polygon_invalidity_reason(rings), expected) << iter;
    if (expected) ++with_reason;
  }
  // At least a sixth of the 3000 polygons must be invalid.
  EXPECT_GT(with_reason, 500u);
}

// A closed ring through the given corners, starting at corner `start`, with
// `per_side` points along each side.
Ring ring_through(const std::vector<Point>& corners, std::size_t start, int per_side) {
  Ring r;
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const Point a = corners[(start + c) % corners.size()];
    const Point b = corners[(start + c + 1) % corners.size()];
    // step * (b - a) is a double, so the division is not an integer division and the points are
    // evenly spaced.
    for (int step = 0; step < per_side; ++step)
      r.push_back({a.x + (b.x - a.x) * step / per_side, a.y + (b.y - a.y) * step / per_side});
  }
  return closed(r);
}

// Points at rounding distance of slanted edges, on vertices and on a grid,
// against rings side by side and one inside another, some with a crossing.
TEST(PolygonPredicates, EvenOddCandidatesIncludeEveryRingHoldingThePoint) {
  std::mt19937 rng(6060);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::size_t compared = 0;
  std::size_t held = 0;
  for (int iter = 0; iter < 150; ++iter) {
    std::vector<Ring> rings;
    for (std::size_t k = 0; k < 2 + rng() % 5; ++k) {
      const Point at{0.37 * static_cast<double>(rng() % 60), 9.1 * static_cast<double>(k % 3)};
      Ring r = rng() % 2 == 0 ? pointed_ring(3 + rng() % 12, 5.3, 0.7 * (rng() % 4), at)
                              : comb_ring(2 + rng() % 10, 4.9, 1.3 * (rng() % 3), at);
      if (rng() % 4 == 0) std::swap(r[2], r[3]);  // a crossing within the ring
      rings.push_back(r);
    }
    // A ring around all the others, far from most points.
    const std::size_t around = rng() % (rings.size() + 1);
    rings.insert(rings.begin() + static_cast<std::ptrdiff_t>(around),
                 ring_through({{-50, -50}, {150, -50}, {150, 150}, {-50, 150}}, 0, 1 + iter % 10));
    // Each query carries the index of its own ring. That ring is left out of the check, so the
    // sweep need not list it.
    std::vector<OwnedPoint> queries;
    for (int q = 0; q < 200; ++q) {
      // owner is drawn separately from the ring the point comes from, so a point often sits on one
      // ring while it is counted as another's.
      const std::uint32_t owner = static_cast<std::uint32_t>(rng() % rings.size());
      const Ring& r = rings[rng() % rings.size()];
      const std::size_t i = 1 + rng() % (r.size() - 1);
      const Point pi = r[i];
      const Point pj = r[i - 1];
      // By q % 4: 0 gives a vertex, 1 a rounded grid point near it, and 2 and 3 a point a few ulps
      // from the crossing on a non-horizontal edge.
      Point p = pi;
      if (q % 4 == 1) p = {std::round(pi.x + 3 * unit(rng)), std::round(pi.y - 2 + 4 * unit(rng))};
      if (q % 4 >= 2 && pi.y != pj.y) {
        p.y = pi.y + (pj.y - pi.y) * (q % 2 == 0 ? unit(rng) : std::pow(unit(rng), 12.0));
        p.x = even_odd_crossing_x(p.y, pi, pj);
        // step runs toward 0, moving x one ulp per step in the direction of its sign, so a start
        // of 0 leaves x unchanged.
        for (int step = static_cast<int>(rng() % 5) - 2; step != 0; step += step < 0 ? 1 : -1)
          p.x = std::nextafter(p.x, step < 0 ? -INFINITY : INFINITY);
      }
      queries.push_back({p, owner});
    }
    std::vector<std::span<const Point>> spans(rings.begin(), rings.end());
    const auto candidates = even_odd_candidates_by_sweep(queries, spans);
    // The sweep may give no answer, and such iterations are skipped; compared must still pass 100.
    if (!candidates) continue;
    ++compared;
    for (std::size_t q = 0; q < queries.size(); ++q) {
      for (std::uint32_t r = 0; r < rings.size(); ++r) {
        if (r == queries[q].ring || !naive_inside(queries[q].p, rings[r])) continue;
        ++held;
        // binary_search needs each candidate list to be sorted by ring index.
        ASSERT_TRUE(std::binary_search((*candidates)[q].begin(), (*candidates)[q].end(), r))
            << iter << " " << q;
      }
    }
  }
  EXPECT_GT(compared, 100u);
  EXPECT_GT(held, 2000u);
}

// The centre's coordinates are 2..31 and the half-size is 0.5..6 in half steps; start picks the
// corner the ring begins at.
Ring random_hole(std::mt19937& rng) {
  const double x = 2 + rng() % 30;
  const double y = 2 + rng() % 30;
  const double h = 0.5 * static_cast<double>(1 + rng() % 12);
  const std::size_t start = rng() % 4;
  const int per_side = rng() % 4 == 0 ? 9 : 1;  // some above the size where sweeps take over
  switch (rng() % 5) {
    case 0:
      return ring_through({{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}}, start,
                          per_side);
    case 1:
      return ring_through({{x - h, y}, {x, y - h}, {x + h, y}, {x, y + h}}, start, per_side);
    case 2: {
      const double len = 2 + rng() % 8;  // a slanted sliver: boxes overlap its neighbours'
      return ring_through({{x, y}, {x + 0.5, y}, {x + 0.5 + len, y + len}, {x + len, y + len}},
                          start, per_side);
    }
    case 3:
      // A triangle has three corners, so start is taken mod 3.
      return ring_through({{x, y}, {x + h, y}, {x, y + h}}, start % 3, per_side);
    default: {
      Ring comb = comb_ring(2 + rng() % 8, 1 + rng() % 4, 0, {x, y});
      // Rotates all but the closing point so that another vertex comes first, then closes the ring
      // again.
      std::rotate(comb.begin(),
                  comb.begin() + static_cast<std::ptrdiff_t>(rng() % (comb.size() - 1)),
                  comb.end() - 1);
      comb.back() = comb.front();
      return comb;
    }
  }
}

// Holes that do not cross one another, often nested, touching, or side by
// side with overlapping boxes, in a large outer square.
TEST(PolygonPredicates, HolePairsMatchPairwiseDefinitions) {
  std::mt19937 rng(8080);
  std::size_t nested = 0;
  std::size_t contacts = 0;
  std::size_t valid = 0;
  for (int iter = 0; iter < 600; ++iter) {
    // The outer square has 1..12 points per side, depending on the iteration.
    std::vector<Ring> rings{ring_through({{0, 0}, {48, 0}, {48, 48}, {0, 48}}, 0, 1 + iter % 12)};
    const std::size_t wanted = 2 + rng() % 24;
    for (int tries = 0; tries < 200 && rings.size() <= wanted; ++tries) {
      const Ring hole = random_hole(rng);
      // A hole is kept only if it crosses no earlier hole. It is not checked against the outer
      // ring or for nesting, so those reasons still arise.
      const bool crosses = std::any_of(rings.begin() + 1, rings.end(), [&](const Ring& other) {
        return naive_rings_cross(hole, other);
      });
      if (!crosses) rings.push_back(hole);
    }
    if (iter % 10 == 9) {
      for (Ring& r : rings) r = scaled(r, kBeyondExactRange[iter % 20 / 10]);
    }
    const auto expected = naive_reason(rings);
    ASSERT_EQ(polygon_invalidity_reason(rings), expected) << iter;
    // Outcomes are sorted by the text of the reason: valid, the nesting reason, and the contact or
    // cycle reasons.
    if (!expected) {
      ++valid;
    } else if (expected->find("iç içe") != std::string::npos) {
      ++nested;
    } else if (expected->find("dokunuyor") != std::string::npos ||
               expected->find("çevrim") != std::string::npos) {
      ++contacts;
    }
  }
  EXPECT_GT(nested, 100u);
  EXPECT_GT(contacts, 50u);
  EXPECT_GT(valid, 20u);
}

// Copies of a hole, bit for bit or nearly: started elsewhere, reversed,
// one corner an ulp away, or a zero with its sign flipped.
Ring variant_of(const Ring& hole, std::mt19937& rng) {
  Ring r = hole;
  switch (rng() % 6) {
    case 0:
    case 1:
    case 2:
      return r;  // identical
    case 3:
      // Rotating all but the closing point and then copying the new first point to the end keeps
      // the ring closed with a new start.
      std::rotate(r.begin(), r.begin() + 1, r.end() - 1);
      r.back() = r.front();
      return r;
    case 4:
      std::reverse(r.begin(), r.end());
      return r;
    default: {
      Point& p = r[rng() % (r.size() - 1)];
      // A zero becomes -0.0, which compares equal to 0.0; any other coordinate moves one ulp
      // toward 0 or 100. Copying the first point to the end keeps the ring closed if the first
      // point was the one moved.
      p.x = p.x == 0.0 ? -p.x : std::nextafter(p.x, rng() % 2 == 0 ? 0.0 : 100.0);
      r.back() = r.front();
      return r;
    }
  }
}

// Many holes repeated among others, at random places in the order.
TEST(PolygonPredicates, RepeatedHolesMatchPairwiseDefinitions) {
  std::mt19937 rng(4242);
  std::size_t nested = 0;
  std::size_t valid = 0;
  for (int iter = 0; iter < 400; ++iter) {
    std::vector<Ring> holes;
    const std::size_t distinct = 1 + rng() % 6;
    for (int tries = 0; tries < 100 && holes.size() < distinct; ++tries) {
      const Ring hole = random_hole(rng);
      if (std::none_of(holes.begin(), holes.end(),
                       [&](const Ring& o) { return naive_rings_cross(hole, o); }))
        holes.push_back(hole);
    }
    const std::size_t copies = 2 + rng() % 40;
    for (std::size_t c = 0; c < copies; ++c) {
      // Taking the min keeps the index inside holes when fewer distinct holes were found than were
      // drawn.
      const Ring copy = variant_of(holes[rng() % std::min(holes.size(), distinct)], rng);
      holes.insert(holes.begin() + static_cast<std::ptrdiff_t>(rng() % (holes.size() + 1)), copy);
    }
    std::vector<Ring> rings{
        ring_through({{-1, -1}, {48, -1}, {48, 48}, {-1, 48}}, 0, 1 + iter % 12)};
    rings.insert(rings.end(), holes.begin(), holes.end());
    if (iter % 10 == 9) {
      for (Ring& r : rings) r = scaled(r, kBeyondExactRange[iter % 20 / 10]);
    }
    const auto expected = naive_reason(rings);
    ASSERT_EQ(polygon_invalidity_reason(rings), expected) << iter;
    if (!expected) {
      ++valid;
    } else if (expected->find("iç içe") != std::string::npos) {
      ++nested;
    }
  }
  EXPECT_GT(nested, 100u);

  // Thousands of copies of one square after another hole, then one hole
  // that holds them all. Started at its lower left corner the square holds
  // that corner by the even-odd test; at its upper right corner it does not,
  // and the enclosing hole pairs with the first copy.
  const struct {
    Ring square;
    const char* reason;
  } cases[] = {
      {{{1, 1}, {1, 4}, {4, 4}, {4, 1}, {1, 1}}, "2. ve 3. delikler iç içe"},
      {{{4, 4}, {4, 1}, {1, 1}, {1, 4}, {4, 4}}, "2. ve 5002. delikler iç içe"},
  };
  for (const auto& c : cases) {
    // Ring 0 is the outer square, ring 1 a hole far from the rest, rings 2..5001 the copies and
    // ring 5002 the hole around them. Started at (1,1), copy 2 holds the first point of copy 3, so
    // that pair is reported first. Started at (4,4), no copy holds another, and the first pair
    // found is copy 2 with ring 5002, which holds (4,4).
    std::vector<Ring> rings{Ring{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}},
                            Ring{{10, 10}, {10, 13}, {13, 13}, {13, 10}, {10, 10}}};
    rings.insert(rings.end(), 5000, c.square);
    rings.push_back(Ring{{0.5, 0.5}, {0.5, 5}, {5, 5}, {5, 0.5}, {0.5, 0.5}});
    EXPECT_EQ(polygon_invalidity_reason(rings), naive_reason(rings)) << c.reason;
    EXPECT_EQ(polygon_invalidity_reason(rings), c.reason);
  }
}

// Many points push the trees to several levels; answers must not change.
TEST(PolygonPredicates, LargeRingsThroughSeveralTreeLevels) {
  // 50000 points on the unit circle.
  constexpr std::size_t kPoints = 50000;
  Ring circle;
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double t = 2.0 * M_PI * static_cast<double>(i) / kPoints;
    circle.push_back(Point{std::cos(t), std::sin(t)});
  }
  circle.push_back(circle.front());
  EXPECT_TRUE(ring_is_simple(circle));
  EXPECT_FALSE(ring_touches_itself(circle));
  RingIndex ic = make_ring_index(circle);
  EXPECT_TRUE(point_in_ring(Point{0, 0}, ic));
  EXPECT_FALSE(point_in_ring(Point{1.5, 0}, ic));

  Ring crossed = circle;
  // Swapping two neighbouring points makes their edges cross.
  std::swap(crossed[kPoints / 3], crossed[kPoints / 3 + 1]);  // a tiny bow-tie
  EXPECT_FALSE(ring_is_simple(crossed));

  // Many tiny holes in a row: valid, and one overlapping pair is found.
  std::vector<Ring> rings{Ring{{-1, -1}, {20001, -1}, {20001, 2}, {-1, 2}, {-1, -1}}};
  // Squares of side 1 sit at x = 0, 2, …, 19998. Neighbours are one unit apart, so none touch.
  for (int k = 0; k < 10000; ++k) {
    const double x = 2.0 * k;
    rings.push_back(Ring{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}, {x, 0}});
  }
  EXPECT_EQ(polygon_invalidity_reason(rings), std::nullopt);
  // Hole k starts at x = 2(k - 1), so the square at 9000 is hole 4501. The added square, hole
  // 10001, covers that square's upper right corner, and their edges cross at (9001, 0.5).
  rings.push_back(Ring{{9000.5, 0.5}, {9001.5, 0.5}, {9001.5, 1.5}, {9000.5, 1.5}, {9000.5, 0.5}});
  EXPECT_EQ(polygon_invalidity_reason(rings), "4501. ve 10001. delikler birbirini kesiyor");
}

}  // namespace

/*
 * Checks sweep_segments and sweep_setting_aside against quadratic references built on
 * segments_cross, point_on_segment and points_equal. Random segments on small integer grids give
 * frequent shared end points, overlaps and vertical segments. Fixed seeds make every failure
 * repeatable, and the loop index is streamed with each assertion so a failing case can be found.
 * Callbacks are plain lambdas: on_incidence returns whether the sweep should stop, and
 * on_neighbours only counts. Hand-built fans and crossing pairs cover shared centres and the
 * set-aside path, where results carry the caller's ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_sweep.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using Incidences = std::set<std::pair<std::uint32_t, std::uint32_t>>;

// Tests each unordered pair once, so empty or one-segment input gives false. Whether collinear
// overlap counts as a crossing is left entirely to segments_cross.
bool any_pair_crosses(const std::vector<SweepSegment>& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t j = i + 1; j < s.size(); ++j)
      if (segments_cross(s[i].a, s[i].b, s[j].a, s[j].b)) return true;
  return false;
}

// Records (query index, segment index) when the query lies on the segment but equals neither end
// point, so touching an end is never an incidence. A std::set makes the comparison independent of
// the order the sweep reports in.
Incidences all_incidences(const std::vector<SweepSegment>& s, const std::vector<Point>& queries) {
  Incidences out;
  for (std::size_t q = 0; q < queries.size(); ++q)
    for (std::size_t k = 0; k < s.size(); ++k)
      if (point_on_segment(queries[q], s[k].a, s[k].b) && !points_equal(queries[q], s[k].a) &&
          !points_equal(queries[q], s[k].b))
        out.emplace(q, k);
  return out;
}

Point grid_point(std::mt19937& rng, int grid) {
  // Both bounds are inclusive. For example, grid 1 yields only the four corners of a unit square,
  // so repeated points are common.
  std::uniform_int_distribution<int> c(0, grid);
  return Point{static_cast<double>(c(rng)), static_cast<double>(c(rng))};
}

SweepSegment random_segment(std::mt19937& rng, int grid) {
  SweepSegment s{grid_point(rng, grid), grid_point(rng, grid)};
  while (points_equal(s.a, s.b)) s.b = grid_point(rng, grid);
  return s;
}

// On a small grid most segments share end points, touch, overlap on one
// line or stand vertical: the cases the sweep order has to get right.
TEST(PolygonSweep, FindsACrossingExactlyWhenOneExists) {
  std::mt19937 rng(4242);
  std::size_t crossing = 0;
  for (int iter = 0; iter < 4000; ++iter) {
    // The grid cycles through sizes 1 to 6, and each set holds 1 to 12 segments.
    const int grid = 1 + iter % 6;
    std::vector<SweepSegment> segments(1 + rng() % 12);
    for (SweepSegment& s : segments) s = random_segment(rng, grid);
    // Passes no queries and default callbacks, so only the crossing check can end the sweep early.
    const SweepOutcome out = sweep_segments(segments, {}, {});
    const bool expected = any_pair_crosses(segments);
    ASSERT_EQ(out.kind == SweepOutcome::Kind::kCrossing, expected) << iter;
    if (expected) {
      ++crossing;
      // The outcome's indices point into the input vector, and the pair they name must itself
      // cross, not just any pair.
      const SweepSegment& f = segments[out.first];
      const SweepSegment& s = segments[out.second];
      ASSERT_TRUE(segments_cross(f.a, f.b, s.a, s.b)) << iter;
    }
  }
  // These bounds confirm that the random sample exercises both outcomes in quantity.
  EXPECT_GT(crossing, 1000u);
  EXPECT_LT(crossing, 3500u);
}

// Segments added only when they cross none before them: many touch, meet
// at end points or overlap; every interior incidence must be reported.
TEST(PolygonSweep, ReportsEveryIncidenceOfNonCrossingSegments) {
  std::mt19937 rng(99);
  for (int iter = 0; iter < 1500; ++iter) {
    const int grid = 2 + iter % 5;
    std::vector<SweepSegment> segments;
    // Each candidate is kept only if it crosses no kept segment, so the final set has no crossing
    // pair and the sweep is expected to finish.
    for (int tries = 0; tries < 40; ++tries) {
      const SweepSegment s = random_segment(rng, grid);
      const bool crosses =
          std::any_of(segments.begin(), segments.end(),
                      [&](const SweepSegment& t) { return segments_cross(s.a, s.b, t.a, t.b); });
      if (!crosses) segments.push_back(s);
    }
    std::vector<Point> queries(10);
    for (Point& q : queries) q = grid_point(rng, grid);
    Incidences seen;
    SweepCallbacks callbacks;
    // Returning false lets the sweep go on. A second report of the same pair makes emplace fail.
    callbacks.on_incidence = [&](std::uint32_t q, std::uint32_t s) {
      EXPECT_TRUE(seen.emplace(q, s).second) << "reported twice";
      return false;
    };
    ASSERT_EQ(sweep_segments(segments, queries, callbacks).kind, SweepOutcome::Kind::kFinished)
        << iter;
    ASSERT_EQ(seen, all_incidences(segments, queries)) << iter;
  }
}

TEST(PolygonSweep, FanThroughOnePoint) {
  // Spokes meeting at (0,0), two of them vertical and two on one line: no
  // crossing. A segment through the inside of two spokes crosses them.
  const std::vector<SweepSegment> spokes{{{0, 0}, {1, 0}},  {{0, 0}, {1, 1}},  {{0, 0}, {0, 1}},
                                         {{0, 0}, {-1, 1}}, {{0, 0}, {-1, 0}}, {{0, 0}, {-1, -1}},
                                         {{0, -1}, {0, 0}}, {{0, 0}, {2, 2}}};
  std::size_t neighbour_pairs = 0;
  SweepCallbacks callbacks;
  // Each neighbour report bumps the count. Eight spokes must produce at least seven pairs.
  callbacks.on_neighbours = [&](std::uint32_t, std::uint32_t) { ++neighbour_pairs; };
  EXPECT_EQ(sweep_segments(spokes, {}, callbacks).kind, SweepOutcome::Kind::kFinished);
  EXPECT_GE(neighbour_pairs, spokes.size() - 1);

  std::vector<SweepSegment> crossed = spokes;
  crossed.push_back({{-0.5, 0.5}, {0.5, -0.5}});  // through (0,0) only: touches, no crossing
  EXPECT_EQ(sweep_segments(crossed, {}, {}).kind, SweepOutcome::Kind::kFinished);
  // The vertical segment at x = 0.5 meets spoke (0,0)-(1,0) at (0.5,0) and the diagonals at
  // (0.5,0.5), inside both, which makes a crossing.
  crossed.push_back({{0.5, -0.2}, {0.5, 0.8}});
  EXPECT_EQ(sweep_segments(crossed, {}, {}).kind, SweepOutcome::Kind::kCrossing);
}

TEST(PolygonSweep, SettingCrossingsAside) {
  // Segments 10 and 11 cross; 12 crosses nothing and holds the point (3,1).
  const std::vector<std::uint32_t> ids{10, 11, 12};
  const std::vector<SweepSegment> segments{{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{3, 0}, {3, 2}}};
  const std::vector<Point> queries{{3, 1}};
  SweepCallbacks callbacks;
  // Returning true only for segment id 12 stops the sweep at the query on it. The ids here are the
  // caller's ids, not positions.
  callbacks.on_incidence = [](std::uint32_t, std::uint32_t s) { return s == 12; };
  const auto always = [](std::uint32_t, std::uint32_t) { return true; };
  // The always predicate allows every crossing pair to be set aside. Segments 10 and 11 are both
  // set aside, so the sweep reaches the incidence and reports kStopped.
  const SetAsideOutcome out = sweep_setting_aside(ids, segments, queries, callbacks, always);
  EXPECT_FALSE(out.gave_up);
  EXPECT_EQ(out.outcome.kind, SweepOutcome::Kind::kStopped);
  EXPECT_EQ(out.outcome.second, 12u);
  EXPECT_EQ(out.aside, (std::vector<std::uint32_t>{10, 11}));

  // A predicate that refuses makes the first crossing come back as the outcome, with the caller's
  // id 10.
  const SetAsideOutcome kept = sweep_setting_aside(
      ids, segments, {}, {}, [](std::uint32_t, std::uint32_t) { return false; });
  EXPECT_EQ(kept.outcome.kind, SweepOutcome::Kind::kCrossing);
  EXPECT_EQ(kept.outcome.first, 10u);
  EXPECT_TRUE(kept.aside.empty());

  // Eleven segments that all cross one another need more than the allowed
  // set-aside.
  std::vector<std::uint32_t> many_ids;
  std::vector<SweepSegment> many;
  for (std::uint32_t k = 0; k < 11; ++k) {
    many_ids.push_back(k);
    // Segment k runs from x = k at y = 0 to x = 10.5 - k at y = 10. The order of the segments
    // reverses between the two lines, so every pair crosses. The half offset keeps end points
    // apart.
    many.push_back({{static_cast<double>(k), 0}, {static_cast<double>(10 - k) + 0.5, 10}});
  }
  EXPECT_TRUE(sweep_setting_aside(many_ids, many, {}, {}, always).gave_up);
}

}  // namespace

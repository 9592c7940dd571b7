#include "pipeline/k6_analytics/proximity_grid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

using gtfs_pipeline::k6_analytics::any_point_around;
using gtfs_pipeline::k6_analytics::kSearchKmPerDegree;
using gtfs_pipeline::k6_analytics::make_proximity_grid;
using gtfs_platform::GeoPoint;
using gtfs_platform::geo_point;

// The points a search around `at` visits.
std::set<std::uint32_t> visited(const gtfs_pipeline::k6_analytics::ProximityGrid& grid,
                                const GeoPoint& at) {
  std::set<std::uint32_t> seen;
  any_point_around(grid, at, [&](std::uint32_t i) {
    EXPECT_TRUE(seen.insert(i).second) << "point " << i << " visited twice";
    return false;
  });
  return seen;
}

// Every point within the radius by the haversine, and within the latitude
// window, is visited: checked against every pair of points gathered around
// places where cells are awkward (the antimeridian, the poles, the equator,
// longitudes given beyond one turn, and one far beyond).
TEST(ProximityGrid, VisitsEveryPointWithinTheRadius) {
  const double centres[][2] = {{41.0, 29.0},   {10.0, 180.0},    {10.0, -180.0}, {89.9999, 40.0},
                               {-90.0, 0.0},   {0.0, 0.0},       {60.0, 359.99}, {-30.0, -540.0},
                               {45.0, 1e5},    {90.0, 180.0}};
  for (const double radius_m : {1.0, 5.0, 200.0, 2000.0}) {
    const double radius_km = radius_m / 1000.0;
    const double spread = 3 * radius_km / kSearchKmPerDegree;
    std::mt19937_64 random(7);
    std::vector<GeoPoint> points;
    for (const auto& c : centres) {
      std::uniform_real_distribution<double> lat(c[0] - spread, c[0] + spread);
      std::uniform_real_distribution<double> lon(c[1] - 20 * spread, c[1] + 20 * spread);
      for (int k = 0; k < 150; ++k) points.push_back(geo_point(lat(random), lon(random)));
      points.push_back(geo_point(c[0], c[1]));
    }
    const auto grid = make_proximity_grid(points, radius_km);
    const double window = radius_km / kSearchKmPerDegree;
    std::size_t near_pairs = 0;
    for (std::uint32_t i = 0; i < points.size(); ++i) {
      const auto seen = visited(grid, points[i]);
      for (std::uint32_t j = 0; j < points.size(); ++j) {
        const bool in_window = std::abs(points[j].lat - points[i].lat) <= window;
        if (!in_window || !(gtfs_platform::haversine_km(points[i], points[j]) <= radius_km))
          continue;
        ++near_pairs;
        EXPECT_TRUE(seen.contains(j)) << "radius " << radius_m << " m: " << points[i].lat << ","
                                      << points[i].lon << " misses " << points[j].lat << ","
                                      << points[j].lon;
      }
    }
    EXPECT_GT(near_pairs, points.size() * 2);  // the sample has pairs to find
  }
}

// A place searched from need not be a point; one with a longitude beyond
// 10,000 degrees, told to the grid beforehand, meets its whole latitude band.
TEST(ProximityGrid, SearchesFromPlacesOutsideThePoints) {
  const std::vector<GeoPoint> points = {geo_point(41.0, 29.0), geo_point(41.0, 29.1),
                                        geo_point(50.0, 10.0), geo_point(50.0, 100.0)};
  const std::vector<GeoPoint> from = {geo_point(41.0005, 29.0005), geo_point(50.0, 1e15)};
  const auto grid = make_proximity_grid(points, 0.2, from);
  EXPECT_EQ(visited(grid, from[0]), (std::set<std::uint32_t>{0}));
  EXPECT_EQ(visited(grid, from[1]), (std::set<std::uint32_t>{2, 3}));
}

}  // namespace

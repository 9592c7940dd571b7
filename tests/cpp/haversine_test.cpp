/*
 * Checks the great-circle distance in kilometres, with expected values taken from a sphere 12742
 * km across. It covers known distances, antipodal points where rounding can lift the haversine
 * term past one, and NaN input. It also checks the overload that takes geo_point values, which
 * must give the same bits as the plain function, and the lower and upper bounds it offers.
 */
#include "platform/haversine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

using gtfs_platform::haversine_km;

TEST(Haversine, KnownDistances) {
  // Identical points must give exactly zero, not just a near value.
  EXPECT_EQ(haversine_km(41.0, 29.0, 41.0, 29.0), 0.0);
  // One degree of latitude: 12742 * pi / 360.
  EXPECT_NEAR(haversine_km(0.0, 0.0, 1.0, 0.0), 12742.0 * std::numbers::pi / 360.0, 1e-9);
  // Istanbul to Ankara, about 350 km.
  EXPECT_NEAR(haversine_km(41.0082, 28.9784, 39.9334, 32.8597), 350.0, 5.0);
}

TEST(Haversine, AntipodalPointsGiveHalfCircumferenceNotNan) {
  const double half = 12742.0 * std::numbers::pi / 2.0;
  const struct {
    double lat1, lon1, lat2, lon2;
  } cases[] = {
      {0.0, 0.0, 0.0, 180.0},
      {90.0, 0.0, -90.0, 0.0},
      {45.0, 10.0, -45.0, -170.0},
      // Rounding lifts the haversine term to 1.0000000000000002 here.
      {69.51232454868148, 86.5812282599507, -69.51232454868148, -93.4187717400493},
      {-85.74577602624232, -40.83944228587086, 85.74577602624232, 139.16055771412914},
  };
  for (const auto& c : cases) {
    const double d = haversine_km(c.lat1, c.lon1, c.lat2, c.lon2);
    EXPECT_FALSE(std::isnan(d));
    EXPECT_NEAR(d, half, 1e-6);
  }
}

// A NaN latitude must give NaN rather than a clamped distance.
TEST(Haversine, NanInputStaysNan) {
  EXPECT_TRUE(std::isnan(haversine_km(std::nan(""), 0.0, 1.0, 1.0)));
}

// geo_point must reproduce the plain function bit for bit. min_distance_km must not exceed it, and
// max_distance_km must not fall below it in either argument order. The cases include
// near-identical points, the antimeridian and points near a pole.
TEST(Haversine, GeoPointsGiveTheSameBitsAndBoundsOnBothSides) {
  const struct {
    double lat1, lon1, lat2, lon2;
  } cases[] = {
      {41.0082, 28.9784, 39.9334, 32.8597}, {0.0, 0.0, 0.0, 180.0},
      {-33.8688, 151.2093, 51.5074, -0.1278}, {48.85, 2.35, 48.850001, 2.350001},
      {69.51232454868148, 86.5812282599507, -69.51232454868148, -93.4187717400493},
      {10.0, 20.0, 10.0, 20.0}, {89.9, 0.0, 89.9, 180.0},
      {60.0, 20.0, 60.0, 20.02}, {0.0, 179.995, 0.0, -179.995}, {-60.0, 10.0, -60.5, 10.3},
  };
  for (const auto& c : cases) {
    const auto a = gtfs_platform::geo_point(c.lat1, c.lon1);
    const auto b = gtfs_platform::geo_point(c.lat2, c.lon2);
    const double exact = haversine_km(c.lat1, c.lon1, c.lat2, c.lon2);
    EXPECT_EQ(haversine_km(a, b), exact);
    EXPECT_LE(gtfs_platform::min_distance_km(a, b), exact);
    EXPECT_GE(gtfs_platform::max_distance_km(a, b), exact);
    EXPECT_GE(gtfs_platform::max_distance_km(b, a), exact);
  }
  // A latitude beyond a pole has no bound on either side (the cosine turns
  // negative, so the distance can fall below the difference of latitudes).
  for (const auto& [lat1, lon1, lat2, lon2] :
       {std::array{100.0, 0.0, 100.0, 180.0}, std::array{-95.0, 10.0, 89.0, 10.0},
        std::array{80.0, 0.0, 100.0, 90.0}}) {
    const auto a = gtfs_platform::geo_point(lat1, lon1);
    const auto b = gtfs_platform::geo_point(lat2, lon2);
    EXPECT_GE(gtfs_platform::max_distance_km(a, b), haversine_km(a, b)) << lat1;
    EXPECT_LE(gtfs_platform::min_distance_km(a, b), haversine_km(a, b)) << lat1;
  }
  // Along a meridian the bound is the arc itself, less than a millimetre over.
  const auto a = gtfs_platform::geo_point(10.0, 20.0);
  const auto b = gtfs_platform::geo_point(10.01, 20.0);
  // 0.01 degree of latitude is 12742 * pi / 36000, about 1.11195 km, so the upper bound is checked
  // against the arc itself.
  EXPECT_NEAR(gtfs_platform::max_distance_km(a, b), 1.11195, 1e-5);
  EXPECT_LT(gtfs_platform::max_distance_km(a, b) - haversine_km(a, b), 1e-6);
}

}  // namespace

#include "platform/haversine.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/coordinates.hpp"

namespace gtfs_platform {

namespace {

// Relative margin of min_distance_km and max_distance_km: far above the few
// ulps by which the computed distance can differ from the true one.
constexpr double kBoundMargin = 1e-9;

double haversine_from(double lat1, double lon1, double lat2, double lon2, double cos_product) {
  const double sin_half_dlat = std::sin((lat2 - lat1) * kRadiansPerDegree / 2.0);
  const double sin_half_dlon = std::sin((lon2 - lon1) * kRadiansPerDegree / 2.0);
  const double a = sin_half_dlat * sin_half_dlat + cos_product * (sin_half_dlon * sin_half_dlon);
  // std::min keeps a NaN term (from NaN input) as NaN.
  return kEarthDiameterKm * std::asin(std::sqrt(std::min(a, 1.0)));
}

}  // namespace

double haversine_km(double lat1, double lon1, double lat2, double lon2) {
  return haversine_from(lat1, lon1, lat2, lon2,
                        std::cos(lat1 * kRadiansPerDegree) * std::cos(lat2 * kRadiansPerDegree));
}

GeoPoint geo_point(double lat, double lon) {
  return GeoPoint{lat, lon, std::cos(lat * kRadiansPerDegree)};
}

double haversine_km(const GeoPoint& a, const GeoPoint& b) {
  return haversine_from(a.lat, a.lon, b.lat, b.lon, a.cos_lat * b.cos_lat);
}

double min_distance_km(const GeoPoint& a, const GeoPoint& b) {
  // Beyond the poles a negative cosine can make the formula's distance shorter
  // than the difference of latitudes: no bound.
  if (std::fabs(a.lat) > kMaxAbsLatitude || std::fabs(b.lat) > kMaxAbsLatitude) return 0.0;
  const double arc = kEarthDiameterKm / 2.0 * std::fabs(b.lat - a.lat) * kRadiansPerDegree;
  return arc * (1.0 - kBoundMargin);
}

double max_distance_km(const GeoPoint& a, const GeoPoint& b) {
  // Beyond the poles the formula's points lie on no such path: no bound.
  if (std::fabs(a.lat) > kMaxAbsLatitude || std::fabs(b.lat) > kMaxAbsLatitude)
    return std::numeric_limits<double>::infinity();
  const double degrees =
      std::fabs(b.lat - a.lat) + std::fabs(b.lon - a.lon) * std::max(a.cos_lat, b.cos_lat);
  return kEarthDiameterKm / 2.0 * degrees * kRadiansPerDegree * (1.0 + kBoundMargin);
}

}  // namespace gtfs_platform

#include "platform/haversine.hpp"

#include <algorithm>
#include <cmath>

namespace gtfs_platform {

double haversine_km(double lat1, double lon1, double lat2, double lon2) {
  const double sin_half_dlat = std::sin((lat2 - lat1) * kRadiansPerDegree / 2.0);
  const double sin_half_dlon = std::sin((lon2 - lon1) * kRadiansPerDegree / 2.0);
  const double cos_product =
      std::cos(lat1 * kRadiansPerDegree) * std::cos(lat2 * kRadiansPerDegree);
  const double a = sin_half_dlat * sin_half_dlat + cos_product * (sin_half_dlon * sin_half_dlon);
  // std::min keeps a NaN term (from NaN input) as NaN.
  return kEarthDiameterKm * std::asin(std::sqrt(std::min(a, 1.0)));
}

}  // namespace gtfs_platform

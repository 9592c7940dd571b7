#pragma once
// Great-circle distance on a spherical Earth.

namespace gtfs_platform {

// Earth diameter used by every distance of the program.
inline constexpr double kEarthDiameterKm = 12742.0;
// Radians per degree.
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

// Haversine distance in kilometres between (lat1, lon1) and (lat2, lon2) in
// degrees: a = sin²(Δlat·r/2) + cos(lat1·r)·cos(lat2·r)·sin²(Δlon·r/2),
// distance = 12742 · asin(√a). The term a is clamped to at most 1, so that
// rounding near antipodal points cannot produce NaN.
double haversine_km(double lat1, double lon1, double lat2, double lon2);

}  // namespace gtfs_platform

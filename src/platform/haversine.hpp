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

// A point with the cosine of its latitude computed once, for code that measures
// many distances from the same points.
struct GeoPoint {
  double lat = 0.0;
  double lon = 0.0;
  double cos_lat = 1.0;  // cos(lat · r)
};
GeoPoint geo_point(double lat, double lon);

// The same distance as haversine_km(a.lat, a.lon, b.lat, b.lon), bit for bit,
// without recomputing the cosines.
double haversine_km(const GeoPoint& a, const GeoPoint& b);

// A lower bound of haversine_km(a, b) from the latitudes alone (the arc is never
// shorter than its north-south part), less a margin that covers rounding: when
// it exceeds a threshold, so does the exact distance. Zero when a latitude lies
// beyond ±90 degrees.
double min_distance_km(const GeoPoint& a, const GeoPoint& b);

// An upper bound of haversine_km(a, b): the path along the parallel of the point
// nearer the equator and then along the meridian is never shorter than the arc;
// plus a margin that covers rounding. When it stays within a threshold, so does
// the exact distance, which then need not be computed. Infinite when a latitude
// lies beyond ±90 degrees.
double max_distance_km(const GeoPoint& a, const GeoPoint& b);

}  // namespace gtfs_platform

#pragma once
// Valid ranges of WGS 84 coordinates in degrees.

namespace gtfs_platform {

inline constexpr double kMaxAbsLatitude = 90.0;
inline constexpr double kMaxAbsLongitude = 180.0;

}  // namespace gtfs_platform

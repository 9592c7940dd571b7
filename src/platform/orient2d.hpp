#pragma once
// Exact orientation of three points in the plane (adaptive-precision
// expansion arithmetic after J. R. Shewchuk, "Adaptive Precision
// Floating-Point Arithmetic and Fast Robust Geometric Predicates", 1997).
//
// Assumes that no intermediate product underflows or overflows; results for
// coordinates beyond about 1e150 or below 1e-150 in magnitude are not exact.

namespace gtfs_platform {

struct PlanePoint {
  double x = 0.0;
  double y = 0.0;
};

// A value with the sign of (ax - cx)(by - cy) - (ay - cy)(bx - cx): positive
// when a, b, c turn counterclockwise, negative when clockwise, zero when
// collinear. Only its sign is meaningful.
double orient2d(PlanePoint a, PlanePoint b, PlanePoint c);

// The sign of orient2d as -1, 0 or +1; a NaN determinant counts as 0.
int orient2d_sign(PlanePoint a, PlanePoint b, PlanePoint c);

}  // namespace gtfs_platform

#pragma once
// STM_061: the search for a trip's fastest pair of non-consecutive rows far
// apart, which record_distant_pair reports.
#include <cstddef>
#include <optional>
#include <span>

#include "pipeline/k6_analytics/speed_and_duration/speed_context.hpp"

namespace gtfs_pipeline::k6_analytics {

// Pairs at most this far apart are never reported.
inline constexpr double kDistantPairKm = 10.0;

struct FarPair {
  std::size_t i = 0;  // the earlier row
  std::size_t j = 0;  // the later row
  double km = 0;
  double speed = 0;
};

// The fastest pair of rows (i, j), j >= i + 2, more than kDistantPairKm apart
// and reached above limit_kmh: the first such pair of that speed in the order
// (i, then j). For each i, the rows j are taken in order up to the first one
// whose arrival leaves time to cover extent_km at the limit. Blocks of rows
// that cannot hold a faster pair are skipped by bounds on their positions and
// times, so a long trip costs about its length times the logarithm of it; a
// long trip is searched in parts side by side.
std::optional<FarPair> fastest_far_pair(std::span<const CompactStopTime> rows,
                                        std::span<const std::optional<LatLon>> coords,
                                        double extent_km, double limit_kmh);

}  // namespace gtfs_pipeline::k6_analytics

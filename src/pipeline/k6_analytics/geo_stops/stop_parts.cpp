/*
 * Chooses how many parts a pass over the stops splits into: for example, 100000 stops on 4
 * processors give min(4, 6) = 4 parts.
 */
#include <algorithm>
#include <cstddef>

#include "pipeline/k6_analytics/geo_stops/geo_stop_groups.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {

std::size_t stop_parts(std::size_t stops) {
  constexpr std::size_t kStopsPerPart = 16384;
  if (stops < 2 * kStopsPerPart) return 1;
  const std::size_t processors = gtfs_platform::worker_pool::available_processors();
  return std::max<std::size_t>(1, std::min(processors, stops / kStopsPerPart));
}

}  // namespace gtfs_pipeline::k6_analytics

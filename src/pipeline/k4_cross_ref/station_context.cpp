/*
 * Finds a stop's station by following parent_station links from the stop, at most kMaxParentHops
 * of them; both tables are only read.
 */
#include "pipeline/k4_cross_ref/station_context.hpp"

namespace gtfs_pipeline::k4_cross_ref {

namespace {
constexpr std::uint32_t kStation = 1;
}  // namespace

std::optional<std::string_view> station_context(std::string_view stop_id,
                                                const ParentTable& parents,
                                                const LocationTypeTable& location_types) {
  std::string_view current = stop_id;
  for (int hop = 0; hop < kMaxParentHops; ++hop) {
    const auto parent = parents.find(current);
    if (parent == parents.end()) {
      // With A->B->C and C parentless, C returns at hop 2, whatever C's location_type.
      if (hop > 0) return current;
      const auto type = location_types.find(stop_id);
      if (type != location_types.end() && type->second == kStation) return stop_id;
      return std::nullopt;
    }
    current = parent->second;
  }
  return current;
}

}  // namespace gtfs_pipeline::k4_cross_ref

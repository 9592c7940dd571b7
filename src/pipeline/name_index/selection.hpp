#pragma once
// For a large feed, the trips and shapes the findings point at: only these
// enter the members of the name index keyed by trip and the shape relations.
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::name_index {

// Further shapes a referenced route adds beyond those of selected trips.
inline constexpr unsigned kShapesPerReferencedRoute = 4;

// Without `narrowed` every trip and shape passes. Views texts of the records.
struct Selection {
  bool narrowed = false;
  absl::flat_hash_set<std::string_view> trips;
  absl::flat_hash_set<std::string_view> shapes;

  bool trip_passes(std::string_view trip_id) const { return !narrowed || trips.contains(trip_id); }
  bool shape_passes(std::string_view shape_id) const {
    return !narrowed || shapes.contains(shape_id);
  }
};

// The shape of a trip: its interned shape_id when the index lies inside the
// pool and names a non-empty text.
std::optional<std::string_view> trip_shape(const k2::EntityRecords& records,
                                           const k2::trips::TripRecord& trip);

Selection select_referenced(const k2::EntityRecords& records,
                            const std::vector<gtfs_core::Notice>& notices);

}  // namespace gtfs_pipeline::name_index

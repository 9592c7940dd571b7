#pragma once
// Lookup maps of names, coordinates and trip, shape and route relations for map views.
#include <cstddef>
#include <vector>

#include "core/notice.hpp"
#include "core/result.hpp"
#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::name_index {

// Trip records from which on the index keeps only what the findings point at
// and leaves the shape coordinates out.
inline constexpr std::size_t kLargeFeedTrips = 60'001;
// Shape points from which on the shape coordinates are left out.
inline constexpr std::size_t kDeferredShapePoints = 800'001;

struct NameIndexInput {
  const k2::EntityRecords& records;
  const std::vector<gtfs_core::Notice>& final_notices;
  bool large_feed = false;
};

gtfs_core::result::NameIndex build_name_index(const NameIndexInput& input);

}  // namespace gtfs_pipeline::name_index

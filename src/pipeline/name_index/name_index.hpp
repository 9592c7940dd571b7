#pragma once
// Lookup maps of names, coordinates and trip, shape and route relations for map views.
#include <vector>

#include "core/notice.hpp"
#include "core/result.hpp"
#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline {

// Trip records from which on the shape coordinates are left out of the index.
inline constexpr std::size_t kMapDataDeferredTrips = 60'001;

gtfs_core::result::NameIndex build_name_index_impl(
    const k2::EntityRecords& records, const std::vector<gtfs_core::Notice>& final_notices,
    bool map_data_deferred);

}  // namespace gtfs_pipeline

#pragma once
// Gives notices about a trip the service_id of that trip.
#include <span>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/streamed/trips.hpp"

namespace gtfs_pipeline::service_id_fill {

// For every Trip notice with an entity_id and no service_id, the service_id of
// the trip record with that trip_id (exact match; the last record of a repeated
// trip_id wins; records without a service_id are skipped).
void fill_service_ids(std::vector<gtfs_core::Notice>& notices,
                      std::span<const k2::trips::TripRecord> trips,
                      const k2::trips::TripInternTable& intern);

}  // namespace gtfs_pipeline::service_id_fill

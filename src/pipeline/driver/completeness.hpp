#pragma once
// Coverage flag and completeness status of a run.
#include "core/result.hpp"

namespace gtfs_pipeline::completeness {

// True when the archive layout is regular and none of the core files
// (agency, stops, routes, trips, stop_times, calendar, calendar_dates) is
// unavailable.
bool coverage_complete(const gtfs_core::result::PartialReport& partial);

// PARTIAL with the record when any of its lists holds an entry; COMPLETE
// without it otherwise.
void set_status(gtfs_core::result::ValidationResult& result,
                gtfs_core::result::PartialReport partial);

}  // namespace gtfs_pipeline::completeness

#pragma once
// TRF_022, TRF_023: trip continuations into or from trips of services running on one day.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_linked_trip_continuations(const JobInput& input, JobNotices& notices,
                                     std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics

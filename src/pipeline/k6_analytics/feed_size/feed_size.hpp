#pragma once
// GEO_020, GEO_021, STM_043, STM_044, STM_045, SHP_026: degenerate geometry and oversized feeds,
// trips and shapes.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_geo_shape_trip_analytics(const JobInput& input, JobNotices& notices,
                                    std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics

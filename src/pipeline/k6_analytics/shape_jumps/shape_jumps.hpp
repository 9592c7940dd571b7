#pragma once
// GEO_006, GEO_017: jumps between shape points and points near latitude 0, longitude 0.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_shape_jumps(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics

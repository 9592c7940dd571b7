#pragma once
// SHP_022: stops near several stretches of a shape on trips without shape_dist_traveled.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_shp022(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics

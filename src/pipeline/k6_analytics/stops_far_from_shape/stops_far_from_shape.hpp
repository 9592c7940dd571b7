#pragma once
// SHP_012: stops served by a shape's trips that lie far from its line.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_shp012(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics

#pragma once
// Shape, geography, operations, stop and text groups of the largest job (filled by the remaining analytics).
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_remaining_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics

#pragma once
// Operational analytics (filled by the operations analytics).
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_operational_analytics(const JobInput& input, JobNotices& notices,
                                 std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics

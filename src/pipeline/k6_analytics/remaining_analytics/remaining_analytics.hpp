#pragma once
// Shape, geography, operations, stop and text checks of the largest analytics
// job, run group by group.
#include <cstdint>
#include <span>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

// The job's groups, in the order their notices take; the stage may run them
// on their own.
std::span<const JobGroup> remaining_analytics_groups();

// Every group, side by side, their lists joined in order.
void check_remaining_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
